// What the dispatcher needs of the updater; the program's one wraps the
// standard updater, tests of the dispatcher give their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvane::shell {

class AppHandle;

struct UpdateAnswer {
  bool ok = false;
  std::string json;  // the result as JSON text when ok
  std::string code;  // the UpdateErrorCode otherwise
};

// Receives each progress message as JSON text; false when it was not delivered.
using UpdateProgressSink = std::function<bool(const std::string& message_json)>;

class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // Quick; called on the event-loop thread.
  virtual void cancel(std::string_view attempt) = 0;
  // The serialised URL to open when the gate allows it.
  virtual std::optional<std::string> allowed_destination(std::string_view url, std::string_view kind) = 0;
  // Block their calling thread; called on a thread of their own.
  virtual UpdateAnswer prepare(std::string_view version, std::uint32_t protocol_major, std::string_view attempt,
                               const UpdateProgressSink& progress) = 0;
  virtual UpdateAnswer install(std::string_view version) = 0;
};

std::unique_ptr<UpdateService> make_update_service(AppHandle& app);

}  // namespace halvane::shell
