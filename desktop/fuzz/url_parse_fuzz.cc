// libFuzzer target for the URL parser: whatever it accepts must serialise to
// plain ASCII, carry a host free of forbidden code points, and parse again
// to itself, alone or resolved against a base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/domain_to_ascii.h"
#include "url/url.h"

namespace {

using namespace halvane::url;

void check(const std::optional<Url>& u) {
  if (!u) return;
  const std::string href = u->href();
  for (char c : href) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) std::abort();
  }
  if (u->host.empty()) std::abort();
  if (u->host_kind == HostKind::kDomain) {
    for (char c : u->host) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) std::abort();
    }
  }
  auto again = parse(href);
  if (!again || again->href() != href || again->host != u->host) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url kBase = *parse("https://user:pw@base.example:8443/dir/page?q#f");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check(parse(input));
  check(parse(input, kBase));
  return 0;
}
