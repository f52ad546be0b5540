// The desktop window on WebKitGTK: the application's own origin served from
// the embedded assets through a secure, CORS-enabled custom scheme, the
// command bridge injected at document start, navigation kept on that origin
// and no new windows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/app_context.h"
#include "bridge/app_handle.h"
#include "bridge/automation_channel.h"
#include "bridge/dispatcher.h"
#include "bridge/runtime.h"
#include "bridge/update_service.h"

namespace halvane::shell {

// Everything run() registers before the application is built.
struct ShellBuilder {
  bool shell_extension = false;
  std::function<Result<Ok>(class WebShell&)> setup;
  std::unique_ptr<UpdateService> updater;
  bool dispatcher = false;
  // Only in a run the window tests drive: their script goes into every page
  // with a message handler through which it reports, takes snapshots,
  // resizes the window and exits.
  std::unique_ptr<AutomationChannel> automation;
};

class WebShell final : public AppHandle {
 public:
  WebShell(ShellBuilder builder, AppContext context);
  ~WebShell() override;

  // Runs the event loop; answers the exit code.
  int run();

  // AppHandle.
  std::string version() const override { return context_.version; }
  std::optional<std::filesystem::path> local_data_dir() const override;
  void request_exit(int code) override;

  const AppContext& context() const { return context_; }
  // The user's local data folder (XDG data home); nothing when unknown.
  std::optional<std::filesystem::path> user_data_root() const;
  // Creates one window; `data_dir` overrides the default web-view data folder.
  std::optional<std::string> create_window(const WindowEntry& entry,
                                           const std::optional<std::filesystem::path>& data_dir);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  AppContext context_;
};

}  // namespace halvane::shell
