#include "policy.h"

#include <stdexcept>
#include <string>

#include "policy_config.h"
#include "testing_hooks.h"

namespace halvane::updater {
namespace {

constexpr char kPolicyText[] =
    "{\n"
    "  \"origin\": \"" HALVANE_UPDATE_ORIGIN "\",\n"
    "  \"publicKey\": \"" HALVANE_UPDATE_PUBLIC_KEY "\",\n"
    "  \"maxInstallerBytes\": " HALVANE_UPDATE_MAX_INSTALLER_BYTES "\n"
    "}\n";

}  // namespace

#ifdef HALVANE_UPDATER_TESTING
namespace testing {
Overrides& overrides() {
  static Overrides o;
  return o;
}
}  // namespace testing
#endif

std::string_view updater_policy_text() {
#ifdef HALVANE_UPDATER_TESTING
  if (testing::overrides().policy_text) return *testing::overrides().policy_text;
#endif
  return kPolicyText;
}

Policy load_policy() {
  auto policy = deserialize_policy(updater_policy_text());
  if (!policy) throw std::logic_error("versioned updater policy: " + policy.error());
  return policy.value();
}

}  // namespace halvane::updater
