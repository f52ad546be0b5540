// run(): start-up of halvane-desktop, in a fixed order.
#pragma once

#include <memory>

#include "shell/web_shell.h"

namespace halvane::shell {

// Builds and runs the application; answers the process exit code.
int run(std::unique_ptr<AutomationChannel> automation = nullptr);

}  // namespace halvane::shell
