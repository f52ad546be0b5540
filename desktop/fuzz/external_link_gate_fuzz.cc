// libFuzzer target of the external-link gate: no input may crash it, and
// what it lets through is an https URL of an allowed host (or the support
// page) with no credentials or port, which passes the gate again unchanged.
#include <cstdlib>
#include <string_view>

#include "bridge/external_link_gate.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvane;
  const shell::ExternalLinkPolicy& policy = shell::builtin_external_link_policy();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<std::string> opened = shell::check_external_url(text, policy);
  if (!opened) return 0;
  const std::optional<url::Url> u = url::parse(opened.value());
  if (!u || u->scheme != "https" || !u->username.empty() || !u->password.empty() || u->port) std::abort();
  const Result<std::string> again = shell::check_external_url(opened.value(), policy);
  if (!again || again.value() != opened.value()) std::abort();
  return 0;
}
