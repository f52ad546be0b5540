// Strict base64 and UTF-8 helpers for minisign key and signature texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace halvane::updater {

bool is_well_formed_utf8(std::string_view bytes);

// RFC 4648 standard alphabet, exact "=" padding, zero unused bits, no other
// character. nullopt on any deviation.
std::optional<std::string> decode_base64_strict(std::string_view text);

// Trims Unicode White_Space at both ends, then decodes strictly; the input
// and the decoded bytes must both be UTF-8. Failure is "invalid-signature".
Result<std::string> decode_base64_text(std::string_view bytes);

}  // namespace halvane::updater
