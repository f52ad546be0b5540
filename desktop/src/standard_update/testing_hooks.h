// Hooks that exist only in the test build of the updater (compile definition
// HALVANE_UPDATER_TESTING on the test-only library). The program's build has
// none of them: its policy, trust store and limits are fixed.
#pragma once

#ifdef HALVANE_UPDATER_TESTING

#include <optional>
#include <string>
#include <vector>

namespace halvane::updater::testing {

struct Overrides {
  std::optional<std::string> policy_text;
  std::string ca_file;                  // trust only this CA
  std::vector<std::string> connect_to;  // curl CONNECT_TO entries
  long connect_timeout_seconds = 0;     // 0 keeps the program's value
  long metadata_timeout_seconds = 0;
  long installer_timeout_seconds = 0;
};

// Not synchronised: set before the operation under test starts.
Overrides& overrides();

}  // namespace halvane::updater::testing

#endif
