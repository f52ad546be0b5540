/*
 * Puts one of two update services behind the same interface, chosen when the program is compiled.
 * With the updater built in, calls go to the updater's functions together with one shared state
 * and an adapter over the application handle. Without it, requests to prepare or install are
 * refused with a fixed answer.
 */
#include "lib/update_service.h"

#include "lib/app_handle.h"

#ifdef HALVANE_HAVE_UPDATER
#include "standard_updater.h"
#endif

namespace halvane::shell {
namespace {

#ifdef HALVANE_HAVE_UPDATER

class UpdaterAppAdapter final : public updater::UpdaterApp {
 public:
  // Keeps only a reference, so the handle must outlive the service that owns this adapter.
  explicit UpdaterAppAdapter(AppHandle& app) : app_(app) {}
  std::string version() const override { return app_.version(); }
  std::optional<std::filesystem::path> local_data_dir() const override { return app_.local_data_dir(); }
  void request_exit(int code) override { app_.request_exit(code); }

 private:
  AppHandle& app_;
};

class StandardUpdateService final : public UpdateService {
 public:
  explicit StandardUpdateService(AppHandle& app) : app_(app) {}

  // Works on the same state_ that prepare was given and names the attempt by the same text.
  void cancel(std::string_view attempt) override { updater::cancel_attempt(state_, attempt); }
  std::optional<std::string> allowed_destination(std::string_view url, std::string_view kind) override {
    return updater::allowed_update_destination(url, kind);
  }
  UpdateAnswer prepare(std::string_view version, std::uint32_t protocol_major, std::string_view attempt,
                       const UpdateProgressSink& progress) override {
    auto a = updater::prepare_standard_update(state_, app_, version, protocol_major, attempt, progress);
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

#else

// cancel has nothing to do here, because prepare never starts an attempt.
class MissingUpdateService final : public UpdateService {
 public:
  void cancel(std::string_view) override {}
  std::optional<std::string> allowed_destination(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  UpdateAnswer prepare(std::string_view, std::uint32_t, std::string_view, const UpdateProgressSink&) override {
    return {false, {}, "unavailable"};
  }
  UpdateAnswer install(std::string_view) override { return {false, {}, "unavailable"}; }
};

#endif

}  // namespace

// Neither constructor calls into app, so run() can pass its forwarder before a target is bound to
// it.
std::unique_ptr<UpdateService> make_update_service([[maybe_unused]] AppHandle& app) {
#ifdef HALVANE_HAVE_UPDATER
  return std::make_unique<StandardUpdateService>(app);
#else
  return std::make_unique<MissingUpdateService>();
#endif
}

}  // namespace halvane::shell
