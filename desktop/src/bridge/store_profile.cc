/*
 * Walks the window entries in order and builds the Store window under the local data folder. The
 * first entry that fails ends the walk, so later ones are neither checked nor created.
 */
#include "bridge/store_profile.h"

namespace halvane::shell {
namespace {

// Leading separator kept as a root marker so "/a" and "a" differ.
std::vector<std::string_view> components(std::string_view p) {
  // Splits on either separator and skips empty and "." parts: "/a//.\b" gives "/", "a", "b".
  std::vector<std::string_view> out;
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) out.push_back("/");
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    auto part = p.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool same_relative_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

Status store_profile_setup(
    const std::vector<WindowEntry>& windows, const std::function<std::optional<std::filesystem::path>()>& local_appdata,
    const std::function<std::optional<std::string>(const WindowEntry&, const std::filesystem::path&)>& create) {
  for (const auto& w : windows) {
    // Resolved before the skip below, so a missing folder fails even an entry that needs none.
    auto base = local_appdata();
    if (!base) return fail("unknown path");
    if (w.create && !w.data_directory) continue;
    bool valid = !w.create && w.label == "main" && w.data_directory &&
                 same_relative_path(*w.data_directory, kStoreWebviewDataDirectory) && base->is_absolute();
    if (!valid) return fail("Invalid Store profile/window configuration");
    // The path is joined from the constant, so the entry's own spelling of separators never
    // reaches the builder.
    if (auto error = create(w, *base / kStoreWebviewDataDirectory)) return fail(*error);
  }
  return Ok{};
}

}  // namespace halvane::shell
