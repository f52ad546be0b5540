// The page port in place of the engine: one JSON line per message over a
// named pipe that the test host serves. The shell's side of each message is
// what it would be with the engine; the host answers as the page and its
// engine would.
//
// Shell to host: create, addScript, load, script, reply, navigation,
// response. Host to shell: message (the bridge's world posts a text),
// navigate (the page goes to an address or opens a window), request (the
// page loads from the application's origin), close (the user closes the
// window).
#include <windows.h>
#include <shellapi.h>
#include <sodium.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "common/wide_text-win.h"
#include "shell/webview-win.h"

namespace halvane::shell {

namespace {

using nlohmann::json;

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The pipe named by both the flag and the variable, or nothing.
std::optional<std::wstring> page_port_asked() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::optional<std::wstring> flag;
  const std::wstring prefix = kPagePortFlag;
  for (int i = 1; argv && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.starts_with(prefix)) flag = arg.substr(prefix.size());
  }
  if (argv) LocalFree(argv);
  if (!flag || !flag->starts_with(L"\\\\.\\pipe\\")) return std::nullopt;
  wchar_t env[512];
  DWORD n = GetEnvironmentVariableW(kPagePortEnv, env, static_cast<DWORD>(std::size(env)));
  if (n == 0 || n >= std::size(env) || *flag != std::wstring(env, n)) return std::nullopt;
  return flag;
}

// The pipe is opened for overlapped use: a pending read on a synchronous
// handle would hold every write back.
bool overlapped_io(HANDLE pipe, bool write, char* data, DWORD size, DWORD& done) {
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!o.hEvent) return false;
  BOOL ok = write ? WriteFile(pipe, data, size, nullptr, &o) : ReadFile(pipe, data, size, nullptr, &o);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(o.hEvent);
    return false;
  }
  ok = GetOverlappedResult(pipe, &o, &done, TRUE);
  CloseHandle(o.hEvent);
  return ok;
}

struct Port : std::enable_shared_from_this<Port> {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  std::mutex write_mutex;
  WebViewEvents events;
  std::function<void(std::function<void()>)> on_ui;
  HWND window = nullptr;
  std::string current_uri;          // event-loop thread only
  std::atomic<bool> closed{false};  // the window is gone: nothing more is handed to it

  ~Port() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  }

  void send(const json& message) {
    std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard<std::mutex> lock(write_mutex);
    std::size_t written = 0;
    while (written < line.size()) {
      DWORD n = 0;
      if (!overlapped_io(pipe, true, line.data() + written, static_cast<DWORD>(line.size() - written), n)) return;
      written += n;
    }
  }

  void read_loop() {
    auto self = shared_from_this();
    std::string pending;
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!overlapped_io(pipe, false, buffer, sizeof buffer, n) || n == 0) break;
      pending.append(buffer, n);
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        json message = json::parse(pending.substr(0, end), nullptr, false);
        pending.erase(0, end + 1);
        if (message.is_object()) on_ui([self, message] { self->handle(message); });
      }
    }
    on_ui([self] {
      if (!self->closed) self->events.gone();
    });
  }

  void handle(const json& m) {
    if (closed) return;
    const std::string op = m.value("op", "");
    if (op == "message") {
      auto id = m.value("id", 0);
      auto self = shared_from_this();
      events.message(m.value("text", ""), current_uri, [self, id](const std::string& reply) {
        self->send({{"op", "reply"}, {"id", id}, {"text", reply}});
      });
    } else if (op == "navigate") {
      const std::string uri = m.value("uri", "");
      bool allowed = !m.value("newWindow", false) && events.navigation(uri);
      if (allowed) current_uri = uri;
      send({{"op", "navigation"}, {"id", m.value("id", 0)}, {"allowed", allowed}});
    } else if (op == "request") {
      PageResponse r = events.resource(m.value("uri", ""));
      send({{"op", "response"},
            {"id", m.value("id", 0)},
            {"status", r.status},
            {"reason", r.reason},
            {"contentType", r.content_type},
            {"contentSecurityPolicy", r.content_security_policy},
            {"body", base64(r.body)}});
    } else if (op == "close") {
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }
};

class PortWebView final : public WebView {
 public:
  explicit PortWebView(std::shared_ptr<Port> port) : port_(std::move(port)) {}
  ~PortWebView() override { port_->closed = true; }

  void add_start_script(const std::string& source, const std::string& world) override {
    port_->send({{"op", "addScript"}, {"world", world}, {"source", source}});
  }
  void navigate(const std::string& uri) override {
    port_->current_uri = uri;
    port_->send({{"op", "load"}, {"uri", uri}});
  }
  void run_script(const std::string& source) override { port_->send({{"op", "script"}, {"source", source}}); }
  void close() override { port_->closed = true; }

 private:
  std::shared_ptr<Port> port_;
};

}  // namespace

Result<std::unique_ptr<WebView>> create_webview(HWND window, const WebViewSettings& settings, WebViewEvents events,
                                                std::function<void(std::function<void()>)> on_ui) {
  auto name = page_port_asked();
  if (!name) return fail("the web content engine (Microsoft Edge WebView2) is not part of this build");
  std::error_code ec;
  std::filesystem::create_directories(settings.data_folder, ec);
  if (ec || !std::filesystem::is_directory(settings.data_folder)) {
    return fail("cannot make the web view data folder " + utf8_text(settings.data_folder.wstring()) + ": " +
                (ec ? windows_error_text(static_cast<unsigned long>(ec.value())) : "not a folder"));
  }
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 2 && pipe == INVALID_HANDLE_VALUE; ++tries) {
    pipe = CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
    if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name->c_str(), 5000);
  }
  if (pipe == INVALID_HANDLE_VALUE)
    return fail("the page port cannot be opened: " + windows_error_text(GetLastError()));
  auto port = std::make_shared<Port>();
  port->pipe = pipe;
  port->events = std::move(events);
  port->on_ui = std::move(on_ui);
  port->window = window;
  port->send({{"op", "create"},
              {"label", settings.label},
              {"title", settings.title},
              {"width", settings.width},
              {"height", settings.height},
              {"dataFolder", utf8_text(settings.data_folder.wstring())}});
  std::thread([port] { port->read_loop(); }).detach();
  return std::unique_ptr<WebView>(std::make_unique<PortWebView>(port));
}

}  // namespace halvane::shell
