// shell_main: the program entry of halvane-desktop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app.h"

int main(int argc, char** argv) {
  using namespace halvane::shell;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto asked = automation_socket_asked(args, std::getenv(kAutomationEnv));
  if (!asked) {
    std::fprintf(stderr, "halvane-desktop: %s\n", asked.error().message.c_str());
    return 2;
  }
  std::unique_ptr<AutomationChannel> automation;
  if (asked.value()) {
    auto opened = AutomationChannel::open(*asked.value(), std::chrono::seconds(30));
    if (!opened) {
      std::fprintf(stderr, "halvane-desktop: automation channel refused: %s\n", opened.error().message.c_str());
      return 2;
    }
    automation = std::move(opened.value());
  }
  int code = run(std::move(automation));
  std::fflush(nullptr);
  // Detached update tasks may still hold the runtime; nothing is saved at exit.
  _exit(code);
}
