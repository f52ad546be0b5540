#pragma once

// Windows path rules as pure text functions. Every folder path the scanner
// receives goes through clean(); replies carry paths in this cleaned form.

#include <optional>
#include <string>
#include <string_view>

namespace brannock::winpath {

// Trims white space, turns "/" into "\", collapses separators, resolves "."
// and "..", drops trailing separators except the root's; "" becomes ".".
// The volume ("C:") or share ("\\server\share") prefix is kept as written.
std::string clean(std::string_view path);

// Trims white space (Unicode) from both ends.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

// Length of the volume name: "C:" gives 2, "\\server\share" its length, else 0.
std::size_t volume_length(std::string_view path);
bool is_absolute(std::string_view path);

// Joins the non-empty elements with "\" and cleans the result.
std::string join(std::string_view a, std::string_view b);
std::string join(std::initializer_list<std::string_view> elements);

// The last element after cleaning-free separator search ("" for "C:\").
std::string_view base(std::string_view path);
// The directory part, cleaned.
std::string dir(std::string_view path);
// The extension from the last "." of the last element, "" when none.
std::string_view extension(std::string_view path);

// Lexical relative path of `target` from `base_path` ("\"-separated), or
// nullopt when there is none (different volumes, one absolute and one not).
std::optional<std::string> relative(std::string_view base_path, std::string_view target);

// A bare file name: non-empty, no separator, no volume, equal to its own base.
bool is_bare_name(std::string_view name);

bool has_nul(std::string_view path);

}  // namespace brannock::winpath
