// libFuzzer target of the update-destination gate: the first byte picks the
// kind, the rest is the URL; no input may crash it, and what it lets through
// is a secure URL that passes the gate again unchanged.
#include <cstdlib>
#include <string_view>

#include "standard_update/destination_gate.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvane;
  if (size == 0) return 0;
  constexpr std::string_view kKinds[] = {"download", "releaseNotes", "other"};
  const std::string_view kind = kKinds[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::optional<std::string> opened =
      updater::allowed_by_destinations(updater::update_destinations_text(), text, kind);
  if (!opened) return 0;
  const std::optional<url::Url> u = url::parse(*opened);
  if (!u || !updater::is_secure_destination_url(*u) || *opened != u->href()) std::abort();
  if (updater::allowed_by_destinations(updater::update_destinations_text(), *opened, kind) != opened) std::abort();
  return 0;
}
