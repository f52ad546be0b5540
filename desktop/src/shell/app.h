// run(): start-up of halvane-desktop, in a fixed order.
#pragma once

#include <optional>

#include "shell/web_shell.h"

namespace halvane::shell {

// Builds and runs the application; answers the process exit code.
int run(std::optional<Automation> automation = std::nullopt);

}  // namespace halvane::shell
