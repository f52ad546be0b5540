/*
 * Connects the dispatcher's update interface to the standard updater. One service object owns the
 * updater state, and cancel, prepare and install all work on it, so they must go through the same
 * object to see each other's effects. The updater reaches the application through a small adapter
 * that forwards to the app handle.
 */
#include "bridge/update_service.h"

#include "bridge/app_handle.h"

#include "standard_update/standard_updater.h"

namespace halvane::shell {
namespace {

class UpdaterAppAdapter final : public updater::UpdaterApp {
 public:
  explicit UpdaterAppAdapter(AppHandle& app) : app_(app) {}
  std::string version() const override { return app_.version(); }
  std::optional<std::filesystem::path> local_data_dir() const override { return app_.local_data_dir(); }
  void request_exit(int code) override { app_.request_exit(code); }

 private:
  // Not owned: the handle must outlive the service that holds this adapter.
  AppHandle& app_;
};

class StandardUpdateService final : public UpdateService {
 public:
  explicit StandardUpdateService(AppHandle& app) : app_(app) {}

  void cancel(std::string_view attempt) override { updater::cancel_attempt(state_, attempt); }
  // Depends on the arguments alone and leaves the updater state untouched.
  std::optional<std::string> allowed_destination(std::string_view url, std::string_view kind) override {
    return updater::allowed_update_destination(url, kind);
  }
  UpdateAnswer prepare(std::string_view version, std::uint32_t protocol_major, std::string_view attempt,
                       const UpdateProgressSink& progress) override {
    auto a = updater::prepare_standard_update(state_, app_, version, protocol_major, attempt, progress);
    // Filled by position, so the order must match UpdateAnswer: json and code are both strings,
    // and a swap would still compile.
    return {a.ok, a.json, a.code};
  }
  UpdateAnswer install(std::string_view version) override {
    auto a = updater::install_standard_update(state_, app_, version);
    return {a.ok, a.json, a.code};
  }

 private:
  updater::StandardUpdater state_;  // the one updater state of the process
  UpdaterAppAdapter app_;
};

}  // namespace

std::unique_ptr<UpdateService> make_update_service(AppHandle& app) {
  return std::make_unique<StandardUpdateService>(app);
}

}  // namespace halvane::shell
