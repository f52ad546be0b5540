// The test host of the Windows program: starts halvane-desktop.exe with a
// page port of its own and plays the page and its engine on it, sending what
// the web application's bridge sends.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvane::test {

using nlohmann::json;

// A path under Wine's Z: drive from a variable the suite sets; empty when unset.
std::wstring env_path(const wchar_t* name);
std::string env_text(const char* name);
// The user's Local AppData, as the program resolves it.
std::filesystem::path local_appdata();

struct Started {
  std::wstring program;
  std::vector<std::wstring> args;
  std::vector<std::pair<std::wstring, std::wstring>> env;  // added to the test's own
};

class PageHost {
 public:
  // Starts the program; `with_port` false starts it without a page port.
  explicit PageHost(const Started& start, bool with_port = true);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Waits for the program to open the port and describe its window; false
  // when it ended first.
  bool connect(std::chrono::milliseconds wait = std::chrono::seconds(60));
  // The next message of kind `op` from the program (others are kept).
  std::optional<json> next(const std::string& op, std::chrono::milliseconds wait = std::chrono::seconds(60));
  void send(const json& message);

  // One command call as the web application's bridge makes it; the reply
  // envelope's text.
  std::string call(const std::string& command, const nlohmann::ordered_json& args,
                   std::chrono::milliseconds wait = std::chrono::seconds(120));
  // Sends the call and answers its id; the reply comes through reply_to.
  int start_call(const std::string& command, const nlohmann::ordered_json& args);
  std::optional<std::string> reply_to(int id, std::chrono::milliseconds wait = std::chrono::seconds(120));
  // Channel messages delivered so far to channel `id`.
  std::vector<json> channel_messages(std::uint64_t id);
  // Waits until channel `id` has at least `count` messages.
  bool wait_channel(std::uint64_t id, std::size_t count, std::chrono::milliseconds wait);

  // Exit code, or nothing when the program did not end in time.
  std::optional<DWORD> wait_exit(std::chrono::milliseconds wait = std::chrono::seconds(60));
  std::string stderr_text();
  const json& created() const { return created_; }
  const std::string& token() const { return token_; }

 private:
  void read_port();
  void read_stderr();

  HANDLE process_ = nullptr;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stderr_read_ = INVALID_HANDLE_VALUE;
  HANDLE stderr_stop_ = nullptr;
  std::thread port_reader_, stderr_reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<json> inbox_;
  std::vector<std::pair<std::uint64_t, json>> deliveries_;
  std::vector<std::pair<int, std::string>> replies_;
  std::string stderr_;
  bool port_closed_ = false;
  bool connected_ = false;
  int next_id_ = 1;
  json created_;
  std::string token_;
  std::mutex write_mu_;
};

}  // namespace halvane::test
