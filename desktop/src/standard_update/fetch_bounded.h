// Bounded HTTPS GET over libcurl (WinHTTP on Windows): exact-200 status,
// declared length and body size checked against a cap, progress per chunk,
// and a cancel that wakes a stalled transfer at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "standard_update/cancel_signal.h"
#include "standard_update/updater_options.h"

namespace halvane::updater {

struct FetchOutcome {
  enum class Kind { kBody, kFailed, kAbandoned };
  Kind kind = Kind::kFailed;
  std::string body;
  std::string code;  // an UpdateErrorCode when kFailed
};

// Sees each body chunk as it arrives, with the count of bytes received so far.
using ByteObserver = std::function<void(std::string_view chunk, std::uint64_t received)>;

// Whether the answer's body is collected into FetchOutcome::body, or only
// handed to the observer (which then keeps what it needs).
enum class BodyUse { kCollect, kObserveOnly };

class HttpsClient {
 public:
  // nullptr when the client cannot be set up ("network").
  static std::unique_ptr<HttpsClient> create(const TransportOptions& transport, long connect_timeout_seconds);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // kAbandoned when `cancel` fired before or while the request waited; the
  // request is closed then and its partial body dropped.
  FetchOutcome fetch_bounded(const std::string& url, std::uint64_t cap, long total_timeout_seconds,
                             const ByteObserver* observer, CancelSignal* cancel, BodyUse body_use = BodyUse::kCollect);

 private:
  HttpsClient(void* multi, void* easy) : multi_(multi), easy_(easy) {}
  void* multi_;                                  // WinHTTP: the session
  void* easy_;                                   // WinHTTP: the client's own settings
  [[maybe_unused]] void* connect_to_ = nullptr;  // curl's connect-to list; WinHTTP keeps none
};

}  // namespace halvane::updater
