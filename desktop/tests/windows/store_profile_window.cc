// halvane-desktop's start-up with the Store-package window profile: the main
// window is left to the setup hook, with its web-view data folder under the
// package's local state. Everything else is the program's own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app.h"
#include "shell/web_shell.h"

namespace halvane::shell {
Result<Ok> store_profile_hook(WebShell& shell);
}  // namespace halvane::shell

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace halvane::shell;
  AppContext context = build_app_context_on_thread();
  for (auto& w : context.windows) {
    w.create = false;
    w.data_directory = "Packages\\Varnel.Halvane_4kq2hbtxr9w1m\\LocalState\\WebView";
  }
  ShellBuilder builder;
  builder.setup = store_profile_hook;
  auto* shell = new WebShell(std::move(builder), std::move(context));
  int code = shell->run();
  std::fflush(nullptr);
  _exit(code);
}
