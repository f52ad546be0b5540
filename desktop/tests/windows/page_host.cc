/*
 * Starts a program with a named pipe as its page port and another pipe for its output, then speaks
 * newline-ended JSON with it. Two threads do the reading: one sorts port messages into replies,
 * channel deliveries and an inbox, the other gathers output text. Both store under `mu_`, and the
 * port thread wakes the waiting methods through `cv_`. `connect` must succeed before calls are
 * made, since it starts the port thread and waits for the token that `start_call` puts in each
 * call. A call then goes out by `send` and is matched to its reply by id.
 */
#include "tests/windows/page_host.h"

#include <shlobj.h>

#include <atomic>
#include <regex>
#include <stdexcept>

#include "common/wide_text-win.h"

namespace halvane::test {

namespace {

// Overlapped on both ends: a read waiting on the pipe must not hold writes back.
bool pipe_io(HANDLE pipe, bool write, char* data, DWORD size, DWORD& done) {
  // Each operation has its own event, so a read and a write pending on one handle are waited for
  // separately; the handle itself would be signalled by either.
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BOOL ok = write ? WriteFile(pipe, data, size, nullptr, &o) : ReadFile(pipe, data, size, nullptr, &o);
  // ERROR_IO_PENDING means the operation was started, and GetOverlappedResult below blocks until
  // it ends. Other errors mean it never started.
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(o.hEvent);
    return false;
  }
  ok = GetOverlappedResult(pipe, &o, &done, TRUE);
  CloseHandle(o.hEvent);
  return ok;
}

std::wstring quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

// The test's environment block with `extra` set on top.
std::wstring environment_with(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of null-ended strings closed by an empty one, so the step is the string's
  // length plus its null.
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    bool replaced = false;
    // The `=` is part of the comparison, so setting PATH drops `Path=...` but keeps `PATHEXT=...`.
    // Case is ignored, as Windows does for variable names.
    for (const auto& [name, value] : extra)
      replaced = replaced || _wcsnicmp(entry.c_str(), (name + L"=").c_str(), name.size() + 1) == 0;
    if (!replaced) entries.push_back(entry);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : extra) {
    std::wstring entry = name;
    entry += L'=';
    entry += value;
    entries.push_back(std::move(entry));
  }
  std::wstring out;
  // Each entry brings its own null and one more closes the block: A=1 and B=2 become
  // `A=1\0B=2\0\0`.
  for (const auto& e : entries) out += e + L'\0';
  out += L'\0';
  return out;
}

}  // namespace

std::wstring env_path(const wchar_t* name) {
  wchar_t value[4096];
  DWORD n = GetEnvironmentVariableW(name, value, 4096);
  // On success `n` leaves out the terminator, so 4095 characters is the longest value returned.
  // For a longer one `n` is the size needed, 4096 or more, and the result is empty, as for an
  // unset variable.
  return n && n < 4096 ? std::wstring(value, n) : std::wstring();
}

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path local_appdata() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
    throw std::runtime_error("no Local AppData");
  std::filesystem::path p(path);
  // The shell allocates the string and the caller frees it, once `p` holds its own copy.
  CoTaskMemFree(path);
  return p;
}

PageHost::PageHost(const Started& start, bool with_port) {
  // Process id and serial keep pipe names apart between test processes and between hosts in one
  // process. The serial rises without a port too, because the standard error pipe's name is built
  // on it.
  static std::atomic<int> serial{0};
  std::wstring port =
      L"\\\\.\\pipe\\halvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  auto env = start.env;
  std::wstring command = quoted(start.program);
  if (with_port) {
    pipe_ = CreateNamedPipeW(port.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the page port");
    command += L" --page-port=" + port;
    env.emplace_back(L"HALVANE_PAGE_PORT", port);
  }
  // Arguments are joined as given, without quotes, so one containing a space reaches the program
  // as several.
  for (const auto& a : start.args) command += L" " + a;

  // Standard error on a pipe read overlapped: a process the program starts
  // (Wine's desktop among them) may keep the writing end open long after the
  // program has gone, so its end is noticed by the exit, not by the pipe.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  std::wstring err_name = port + L"-stderr";
  stderr_read_ =
      CreateNamedPipeW(err_name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr);
  if (stderr_read_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the standard error pipe");
  // Only this writing end is inheritable; the reading end was made without inheritance and stays
  // with the test. It is a named pipe because anonymous pipes cannot be read overlapped.
  HANDLE err_write = CreateFileW(err_name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (err_write == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the standard error pipe");
  stderr_stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE null_in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = err_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  std::wstring block = environment_with(env);
  // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
  // must be on for the standard handles to reach the program, and the flag tells Windows that the
  // block is wide text.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                      nullptr, &si, &pi)) {
    throw std::runtime_error("cannot start " + utf8_text(start.program) + ": " + windows_error_text(GetLastError()));
  }
  // While the test held a writing end of its own, the pipe could not break when the program's end
  // closed.
  CloseHandle(err_write);
  CloseHandle(null_in);
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  stderr_reader_ = std::thread([this] { read_stderr(); });
}

PageHost::~PageHost() {
  if (process_) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 10000);
  }
  // The readers are woken first, then joined, and only then are their handles closed. Without the
  // event, the standard error reader could wait forever on a pipe that some other process keeps
  // open.
  SetEvent(stderr_stop_);
  if (pipe_ != INVALID_HANDLE_VALUE) {
    // Cancelling ends a read already pending in `read_port`; disconnecting makes a read begun just
    // afterwards fail as well.
    CancelIoEx(pipe_, nullptr);
    DisconnectNamedPipe(pipe_);
  }
  if (port_reader_.joinable()) port_reader_.join();
  if (stderr_reader_.joinable()) stderr_reader_.join();
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  CloseHandle(stderr_read_);
  CloseHandle(stderr_stop_);
  if (process_) CloseHandle(process_);
}

bool PageHost::connect(std::chrono::milliseconds wait) {
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A program that opened the pipe before this call is reported as ERROR_PIPE_CONNECTED, which
  // counts as success.
  bool connected = ConnectNamedPipe(pipe_, &o) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
  if (!connected && GetLastError() == ERROR_IO_PENDING) {
    // The process handle ends the wait early if the program dies. When both are signalled the
    // lower index wins, so a connection made just before the exit still counts.
    HANDLE both[2] = {o.hEvent, process_};
    DWORD which = WaitForMultipleObjects(2, both, FALSE, static_cast<DWORD>(wait.count()));
    DWORD ignored = 0;
    connected = which == WAIT_OBJECT_0 && GetOverlappedResult(pipe_, &o, &ignored, FALSE);
    if (!connected) CancelIoEx(pipe_, &o);
  }
  CloseHandle(o.hEvent);
  if (!connected) return false;
  connected_ = true;
  port_reader_ = std::thread([this] { read_port(); });
  // Connecting, the "create" message and the token each get the full `wait`, so with 60 seconds
  // the whole can take up to 180.
  auto created = next("create", wait);
  if (!created) return false;
  created_ = *created;
  // Calls carry the token of the bridge's script, which follows the window.
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, wait, [&] { return !token_.empty() || port_closed_; }) && !token_.empty();
}

void PageHost::read_port() {
  static const std::regex kToken(R"re(var token = "([0-9a-f]+)";)re");
  static const std::regex kDelivery(R"re(^window\.__halvaneDesktopDeliver\((\d+),(.*)\);$)re");
  std::string pending;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!pipe_io(pipe_, false, buffer, sizeof buffer, n) || n == 0) break;
    pending.append(buffer, n);
    // The pipe carries bytes, not messages: one read may hold several lines or part of one. An
    // unfinished line stays in `pending` for the next read.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      json m = json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      std::lock_guard<std::mutex> lock(mu_);
      const std::string op = m.is_object() ? m.value("op", "") : "";
      std::smatch match;
      if (op == "reply") {
        // A reply without an id is filed under 0, which matches no call because ids start at 1.
        replies_.emplace_back(m.value("id", 0), m.value("text", ""));
      } else if (std::string source = op == "script" ? m.value("source", "") : "";
                 std::regex_match(source, match, kDelivery)) {
        deliveries_.emplace_back(std::stoull(match[1].str()), json::parse(match[2].str(), nullptr, false));
      } else {
        if (op == "addScript" && m.value("world", "") == "halvane-bridge") {
          std::string world_script = m["source"];
          // A later bridge script replaces the token. The message still goes to the inbox, so
          // `next("addScript")` can find it.
          if (std::regex_search(world_script, match, kToken)) token_ = match[1].str();
        }
        inbox_.push_back(m);
      }
      cv_.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  port_closed_ = true;
  cv_.notify_all();
}

// Reads until the pipe breaks or the stop event is set; then takes what the
// pipe still holds, which is all the ended program wrote.
void PageHost::read_stderr() {
  char buffer[4096];
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (bool stopping = false;;) {
    DWORD n = 0;
    ResetEvent(o.hEvent);
    BOOL ok = ReadFile(stderr_read_, buffer, sizeof buffer, nullptr, &o);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      // Once stopping, a read that would have to wait is cancelled at once; reads that find data
      // complete and are kept.
      if (stopping) {
        CancelIoEx(stderr_read_, &o);
      } else {
        HANDLE both[2] = {o.hEvent, stderr_stop_};
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
          stopping = true;
          CancelIoEx(stderr_read_, &o);
        }
      }
      ok = GetOverlappedResult(stderr_read_, &o, &n, TRUE);
    } else if (ok) {
      ok = GetOverlappedResult(stderr_read_, &o, &n, TRUE);
    }
    if (ok && n > 0) {
      std::lock_guard<std::mutex> lock(mu_);
      stderr_.append(buffer, n);
      continue;
    }
    DWORD available = 0;
    // The cancelled read may have raced with new bytes, so the loop goes round again while the
    // pipe still holds some.
    if (GetLastError() == ERROR_OPERATION_ABORTED &&
        PeekNamedPipe(stderr_read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      stopping = true;
      continue;
    }
    if (!ok || stopping) break;
  }
  CloseHandle(o.hEvent);
}

std::optional<json> PageHost::next(const std::string& op, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mu_);
  std::optional<json> found;
  // The inbox is searched before `port_closed_` is looked at, so a message that came before the
  // close is still returned. A match is removed; a timeout or a closed port gives nothing.
  cv_.wait_for(lock, wait, [&] {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
      if ((*it)["op"] == op) {
        found = *it;
        inbox_.erase(it);
        return true;
      }
    }
    return port_closed_;
  });
  return found;
}

void PageHost::send(const json& message) {
  std::string line = message.dump() + "\n";
  // Writes have their own lock. Holding `mu_` through a blocking write would stop `read_port` from
  // storing what it reads, and with both pipe buffers full neither side could go on.
  std::lock_guard<std::mutex> lock(write_mu_);
  DWORD n = 0;
  pipe_io(pipe_, true, line.data(), static_cast<DWORD>(line.size()), n);
}

int PageHost::start_call(const std::string& command, const nlohmann::ordered_json& args) {
  // window.__HALVANE_DESKTOP__.invoke(command, args): the page's script
  // stringifies {command, args}; the bridge's world wraps it with its token.
  nlohmann::ordered_json call{{"command", command}, {"args", args}};
  // The call is dumped to a string inside the outer object, so its quotes are escaped twice on the
  // wire. The ordered type keeps the members in the sequence written here.
  nlohmann::ordered_json text{{"token", token_}, {"call", call.dump()}};
  int id;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = next_id_++;
  }
  send({{"op", "message"}, {"id", id}, {"text", text.dump()}});
  return id;
}

std::optional<std::string> PageHost::reply_to(int id, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mu_);
  std::optional<std::string> found;
  // Replies may come in any order. Each is handed out once, so asking again for the same id waits
  // until the timeout or the port's close.
  cv_.wait_for(lock, wait, [&] {
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if (it->first == id) {
        found = it->second;
        replies_.erase(it);
        return true;
      }
    }
    return port_closed_;
  });
  return found;
}

std::string PageHost::call(const std::string& command, const nlohmann::ordered_json& args,
                           std::chrono::milliseconds wait) {
  auto reply = reply_to(start_call(command, args), wait);
  return reply ? *reply : std::string("<no reply>");
}

std::vector<json> PageHost::channel_messages(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<json> out;
  for (const auto& [channel, message] : deliveries_) {
    // Messages are copied and stay stored, so `wait_channel` counts from the channel's first
    // message, not from the last look.
    if (channel == id) out.push_back(message);
  }
  return out;
}

bool PageHost::wait_channel(std::uint64_t id, std::size_t count, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, wait, [&] {
    std::size_t n = 0;
    for (const auto& d : deliveries_) n += d.first == id;
    // The port's close also ends the wait with true, whatever the count.
    return n >= count || port_closed_;
  });
}

std::optional<DWORD> PageHost::wait_exit(std::chrono::milliseconds wait) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

std::string PageHost::stderr_text() {
  // After the exit the reader is stopped and joined, so the text is complete; before it, this is
  // what has arrived so far. Later calls find the thread already joined.
  if (stderr_reader_.joinable() && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    SetEvent(stderr_stop_);
    stderr_reader_.join();
  }
  std::lock_guard<std::mutex> lock(mu_);
  return stderr_;
}

}  // namespace halvane::test
