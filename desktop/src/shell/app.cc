#include "shell/app.h"

#include <cstdio>

namespace halvane::shell {

// The setup hook: the Store-package profile gives "main" its web-view data
// folder under the package's local state; the default profile only checks
// that the local data folder resolves.
Result<Ok> store_profile_hook(WebShell& shell) {
  return store_profile_setup(
      shell.context().windows, [&shell] { return shell.user_data_root(); },
      [&shell](const WindowEntry& entry, const std::filesystem::path& data_dir) {
        return shell.create_window(entry, data_dir);
      });
}

namespace {

// The updater needs the application handle, which exists only once the
// shell does; it reaches it through this forwarder.
class LateAppHandle final : public AppHandle {
 public:
  std::string version() const override { return target_ ? target_->version() : std::string(); }
  std::optional<std::filesystem::path> local_data_dir() const override {
    return target_ ? target_->local_data_dir() : std::nullopt;
  }
  void request_exit(int code) override {
    if (target_) target_->request_exit(code);
  }
  void bind(AppHandle* target) { target_ = target; }

 private:
  AppHandle* target_ = nullptr;
};

}  // namespace

int run(std::unique_ptr<AutomationChannel> automation) {
  // 1. The application builder.
  ShellBuilder builder;
  builder.automation = std::move(automation);
  // 2. The shell extension: child processes, the opener and the page script.
  builder.shell_extension = true;
  // 3. The setup hook.
  builder.setup = store_profile_hook;
  // 4. The one StandardUpdater of the process, as managed state.
  static LateAppHandle app_handle;
  builder.updater = make_update_service(app_handle);
  // 5. The command handler.
  builder.dispatcher = true;
  // 6. The application context, on a thread with an 8 MiB stack.
  AppContext context = build_app_context_on_thread();
  // 7. Build and run.
  // Kept until the process ends: update tasks may still hold it while the
  // program exits.
  auto* shell = new WebShell(std::move(builder), std::move(context));
  app_handle.bind(shell);
  return shell->run();
}

}  // namespace halvane::shell
