// shell_main for Windows: a GUI program with no console; start-up failures
// go to standard error, which only a test or a debugger sees.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int code = halvane::shell::run();
  std::fflush(nullptr);
  // Detached update tasks may still hold the runtime; nothing is saved at exit.
  _exit(code);
}
