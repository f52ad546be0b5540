/*
 * Joins the policy JSON at compile time from build macros and parses it again on each load; a text
 * that does not parse throws.
 */
#include "standard_update/policy.h"

#include <stdexcept>
#include <string>

#include "standard_update/policy_config.h"

namespace halvane::updater {
namespace {

// The macros must expand to string literals. The byte limit stands without JSON quotes, so it
// reads as a number.
constexpr char kPolicyText[] =
    "{\n"
    "  \"origin\": \"" HALVANE_UPDATE_ORIGIN
    "\",\n"
    "  \"publicKey\": \"" HALVANE_UPDATE_PUBLIC_KEY
    "\",\n"
    "  \"maxInstallerBytes\": " HALVANE_UPDATE_MAX_INSTALLER_BYTES
    "\n"
    "}\n";

}  // namespace

std::string_view updater_policy_text() { return kPolicyText; }

Policy load_policy(const std::optional<std::string>& text) {
  auto policy = deserialize_policy(text ? std::string_view(*text) : updater_policy_text());
  if (!policy) throw std::logic_error("versioned updater policy: " + policy.error().message);
  return policy.value();
}

}  // namespace halvane::updater
