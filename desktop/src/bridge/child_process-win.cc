// Child processes on Windows: anonymous pipes, one reader thread per output
// and a watcher that waits for the exit and for both readers before it
// reports the termination. Events go through a strand of the context, so
// they arrive one at a time and in order.
#include <windows.h>

#include <array>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <mutex>
#include <thread>

#include "bridge/child_process.h"
#include "common/wide_text-win.h"

namespace halvane::shell {

namespace asio = boost::asio;

std::string os_error_text(int error_number) { return windows_error_text(static_cast<unsigned long>(error_number)); }

namespace {

// Handles made inheritable for one start exist only while this is held, so
// no other child started meanwhile inherits a pipe end that is not its own
// (it would keep that pipe open and its reader waiting).
std::mutex& inherit_mutex() {
  static std::mutex m;
  return m;
}

void close_handle(HANDLE& h) {
  // Nulling the handle lets close_all() and the destructor run over handles that are closed
  // already.
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// One argument quoted as the C runtime splits command lines.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must go on to be quoted as "", or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote. There they are doubled and one more is
    // added for the quote itself, so x\"y becomes "x\\\"y"; before other characters they stay as
    // they are.
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class WindowsChild final : public ChildProcess, public std::enable_shared_from_this<WindowsChild> {
 public:
  WindowsChild(asio::io_context& io, PROCESS_INFORMATION pi, HANDLE in, HANDLE out, HANDLE err, EventHandler handler)
      : strand_(asio::make_strand(io)), pi_(pi), in_(in), out_(out), err_(err), handler_(std::move(handler)) {}

  // `out_` and `err_` are missing here because read_all() closes each one when its reader ends.
  ~WindowsChild() override {
    close_handle(in_);
    close_handle(pi_.hProcess);
  }

  // The thread's `self` keeps the object alive until the child's end has been handled, so the
  // caller may drop its pointer earlier.
  void start() {
    auto self = shared_from_this();
    std::thread([self] { self->watch(); }).detach();
  }

  // One blocking write on the caller's thread; the completion goes through the strand.
  void write_stdin(std::string data, std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> error;
    {
      // Held for the whole write, so close_stdin() cannot close the handle under a running
      // WriteFile; it waits instead.
      std::lock_guard<std::mutex> lock(in_mutex_);
      if (!in_) {
        error = os_error_text(ERROR_BROKEN_PIPE);
      } else {
        std::size_t written = 0;
        while (written < data.size()) {
          DWORD n = 0;
          // WriteFile takes a 32-bit length, so large input goes in pieces of at most 1 GiB: 2.5
          // GiB needs at least three calls.
          auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 30));
          if (!WriteFile(in_, data.data() + written, chunk, &n, nullptr)) {
            error = os_error_text(static_cast<int>(GetLastError()));
            break;
          }
          written += n;
        }
      }
    }
    asio::post(strand_, [done = std::move(done), error = std::move(error)] { done(error); });
  }

  void close_stdin() override {
    std::lock_guard<std::mutex> lock(in_mutex_);
    close_handle(in_);
  }

  // The readers go on after this, so a child with much output does not block on a full pipe; only
  // the handler is no longer called.
  void detach() override { detached_ = true; }
  int pid() const override { return static_cast<int>(pi_.dwProcessId); }

 private:
  void read_all(HANDLE pipe, ChildEvent::Kind kind) {
    auto self = shared_from_this();
    std::array<char, 65536> buffer{};
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
        DWORD e = GetLastError();
        // A broken pipe means that the last write end was closed, which is how a stream ends
        // normally.
        if (e != ERROR_BROKEN_PIPE) post({ChildEvent::Kind::kError, os_error_text(static_cast<int>(e)), std::nullopt});
        break;
      }
      // A zero-byte write by the child ends a read with n == 0; that is not the end of the stream,
      // so the loop goes on.
      if (n > 0) post({kind, std::string(buffer.data(), n), std::nullopt});
    }
    CloseHandle(pipe);
  }

  void watch() {
    auto self = shared_from_this();
    std::thread out_reader([self] { self->read_all(self->out_, ChildEvent::Kind::kStdout); });
    std::thread err_reader([self] { self->read_all(self->err_, ChildEvent::Kind::kStderr); });
    // Stays empty if the wait or the query for the exit code fails, and kTerminated is then sent
    // without a code.
    std::optional<int> code;
    if (WaitForSingleObject(pi_.hProcess, INFINITE) == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      if (GetExitCodeProcess(pi_.hProcess, &exit_code)) code = static_cast<int>(exit_code);
    } else {
      post({ChildEvent::Kind::kError, os_error_text(static_cast<int>(GetLastError())), std::nullopt});
    }
    // Both readers have posted their last event once the joins return, so kTerminated lands behind
    // the output in the strand's queue. A grandchild that inherited an output end delays this
    // until it closes that end.
    out_reader.join();
    err_reader.join();
    // Nothing reads the child's input any more.
    close_stdin();
    asio::post(strand_, [self, code] {
      self->emit({ChildEvent::Kind::kTerminated, {}, code});
      // Releases what the handler captured; an event that came later would find no handler and be
      // dropped.
      self->handler_ = nullptr;
    });
  }

  void post(ChildEvent e) {
    asio::post(strand_, [self = shared_from_this(), e = std::move(e)] { self->emit(e); });
  }

  void emit(const ChildEvent& e) {
    if (!detached_ && handler_) handler_(e);
  }

  asio::strand<asio::io_context::executor_type> strand_;
  PROCESS_INFORMATION pi_;
  // Guards `in_`, which write_stdin() and close_stdin() use on their callers' threads and watch()
  // closes from its own.
  std::mutex in_mutex_;
  HANDLE in_;
  HANDLE out_;
  HANDLE err_;
  EventHandler handler_;  // touched on the strand only
  // Set on the caller's thread and read on the strand, hence atomic.
  std::atomic<bool> detached_{false};
};

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

}  // namespace

Result<std::shared_ptr<ChildProcess>> ChildProcess::spawn(asio::io_context& io, const std::filesystem::path& program,
                                                          const std::vector<std::string>& args, EventHandler on_event) {
  Pipe in, out, err;
  auto close_all = [&] {
    for (Pipe* p : {&in, &out, &err}) {
      close_handle(p->read);
      close_handle(p->write);
    }
  };
  for (Pipe* p : {&in, &out, &err}) {
    // Null security attributes make both ends non-inheritable, so the parent's ends never reach a
    // child.
    if (!CreatePipe(&p->read, &p->write, nullptr, 0)) {
      auto e = static_cast<int>(GetLastError());
      close_all();
      return fail(os_error_text(e));
    }
  }
  // The attribute list keeps a pointer to this array, not a copy, so it must live until the
  // process has been created.
  HANDLE child_ends[3] = {in.read, out.write, err.write};

  std::wstring command_line = quoted(program.wstring());
  // The arguments travel as one string that the child splits again, hence the quoting of each.
  for (const auto& a : args) command_line += L" " + quoted(wide_text(a));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.read;
  si.StartupInfo.hStdOutput = out.write;
  si.StartupInfo.hStdError = err.write;
  // Only the child's three ends are handed down, where the system can say so.
  SIZE_T size = 0;
  // This first call is meant to fail: it only writes the needed size into `size`.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool have_list = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                   UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, child_ends, sizeof child_ends,
                                             nullptr, nullptr);
  // Without the list the start still works, but the child then inherits whatever handles are
  // inheritable at that moment, which is what the mutex below narrows down.
  if (have_list) si.lpAttributeList = list;

  PROCESS_INFORMATION pi{};
  BOOL started;
  DWORD start_error = 0;
  {
    std::lock_guard<std::mutex> lock(inherit_mutex());
    // Inheritance is switched on only inside the lock, and these handles are closed before it is
    // released.
    for (HANDLE h : child_ends) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                             &si.StartupInfo, &pi);
    // Saved at once, because the CloseHandle calls that follow may overwrite the last error.
    if (!started) start_error = GetLastError();
    close_handle(in.read);
    // While the parent held this end, ReadFile would not report a broken pipe and the reader would
    // wait on after the child's exit.
    close_handle(out.write);
    close_handle(err.write);
  }
  if (have_list) DeleteProcThreadAttributeList(list);
  if (!started) {
    // The child's ends are null by now, so this closes just the parent's three.
    close_all();
    return fail(os_error_text(static_cast<int>(start_error)));
  }
  // Only the process handle is needed later, for the wait and the exit code.
  CloseHandle(pi.hThread);
  pi.hThread = nullptr;
  // The parent's ends and the process handle now belong to the object, so close_all() must not run
  // after this.
  auto child = std::make_shared<WindowsChild>(io, pi, in.write, out.read, err.read, std::move(on_event));
  child->start();
  return std::shared_ptr<ChildProcess>(child);
}

}  // namespace halvane::shell
