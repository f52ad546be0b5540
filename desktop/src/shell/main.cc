// shell_main: the program entry of halvane-desktop.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "shell/app.h"

int main() {
  std::optional<halvane::shell::Automation> automation;
#ifdef HALVANE_AUTOMATION
  // The test build only: a script that drives the real page.
  if (const char* path = std::getenv("HALVANE_AUTOMATION_SCRIPT")) {
    std::ifstream in(path);
    automation = halvane::shell::Automation{std::string(std::istreambuf_iterator<char>(in), {})};
  }
#endif
  int code = halvane::shell::run(std::move(automation));
  std::fflush(nullptr);
  // Detached update tasks may still hold the runtime; nothing is saved at exit.
  _exit(code);
}
