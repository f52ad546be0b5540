// The desktop window on Windows: a top-level window holding the web view of
// webview-win.h, the application's own origin served from the embedded
// assets, the command bridge added at document start, navigation kept on
// that origin and no new windows. The event loop is the thread's message
// loop; other threads reach it through a message-only window.
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "bridge/bridge_script.h"
#include "bridge/page_bridge.h"
#include "common/wide_text-win.h"
#include "shell/web_shell.h"
#include "shell/webview-win.h"

namespace halvane::shell {

namespace {

// Message number by which `run_on_main` hands a boxed function to `calls_proc`; values from WM_APP
// up are left to applications, so it cannot collide with a system message.
constexpr UINT kRunOnUi = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"HalvaneWindow";
constexpr const wchar_t* kCallClass = L"HalvaneCalls";

// Message-only window that receives posted functions. The constructor creates it, and its
// functions run on the thread that created it, so that must be the thread that later calls
// `run()`.
HWND g_calls = nullptr;

// Callable from any thread: the function is moved to the heap and its pointer travels in LPARAM.
// Once the post succeeds, `calls_proc` owns it; if the post fails it is deleted here and never
// runs. Posting to a window rather than to the thread keeps delivery working while a modal size or
// move loop pumps messages.
void run_on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  if (!PostMessageW(g_calls, kRunOnUi, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

LRESULT CALLBACK calls_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRunOnUi) {
    // Takes back ownership of the pointer boxed by `run_on_main`, so it is freed after the call,
    // even if the call throws.
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
    (*fn)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The secret a window's bridge script sends with every call; fresh per window.
std::string random_token() {
  unsigned char bytes[32] = {};
  // Zero is the success status. On failure the process stops, since going on would give the window
  // a token made of the zeroed buffer.
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    std::fprintf(stderr, "halvane-desktop: no random bytes from the system\n");
    std::abort();
  }
  return bridge_token_text(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace

struct Window;

struct WebShell::Impl {
  WebShell* self = nullptr;
  ShellBuilder builder;
  Runtime runtime;
  // Entries stay here after their window closes, only with a null `hwnd`, so raw `Window` pointers
  // held by callbacks remain valid. Declared after `builder` and `runtime`, they are destroyed
  // before the updater and runtime handed to their services.
  std::vector<std::unique_ptr<Window>> windows;
  int exit_code = 0;
  // Set before windows are closed on purpose, so that `window_gone` posts no quit message of its
  // own.
  bool quitting = false;
  std::string page_policy;

  void close_all();
  void window_gone();
};

// State of one top-level window. Its address is stored in the window's user data and captured by
// callbacks, so the object must stay on the heap and not be moved.
struct Window {
  WebShell::Impl* impl = nullptr;
  std::string label;
  std::string token;
  HWND hwnd = nullptr;
  int min_width = 0, min_height = 0;
  std::unique_ptr<WebView> view;
  DispatchServices services;
  // Read on other threads by the progress channels and the replies.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_NCCREATE has stored the pointer, and again after `create_window` clears it on
  // failure; the cases below that use it check first.
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      // `lpCreateParams` is the `Window` passed as the last argument of CreateWindowExW. The case
      // then falls to DefWindowProcW, because returning 0 here would cancel the creation.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO:
      // Windows sends this message before WM_NCCREATE too, when there is no `Window` yet.
      if (w) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        // The minimum is given for the client area, while the tracking size covers the whole
        // window, so the frame is added.
        RECT r{0, 0, w->min_width, w->min_height};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (w) {
        *w->alive = false;
        // Closing the view before the window is counted as gone stops its events, so a later end
        // of the engine does not turn an ordinary close into exit code 1.
        if (w->view) w->view->close();
        // Must precede `window_gone`, which counts windows by non-null `hwnd`.
        w->hwnd = nullptr;
        w->impl->window_gone();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void register_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = window_proc;
  main.hInstance = instance;
  main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  main.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  main.lpszClassName = kWindowClass;
  RegisterClassExW(&main);
  WNDCLASSEXW calls{};
  calls.cbSize = sizeof calls;
  calls.lpfnWndProc = calls_proc;
  calls.hInstance = instance;
  calls.lpszClassName = kCallClass;
  RegisterClassExW(&calls);
}

}  // namespace

void WebShell::Impl::close_all() {
  // DestroyWindow runs WM_DESTROY before it returns, so `window_gone` walks this same vector
  // inside the loop; that works because nothing is erased.
  for (auto& w : windows) {
    if (w->hwnd) DestroyWindow(w->hwnd);
  }
}

// Ends the message loop once the last window has closed, with `exit_code` still 0 unless an exit
// was requested.
void WebShell::Impl::window_gone() {
  bool any = false;
  for (auto& w : windows) any = any || w->hwnd != nullptr;
  if (!any && !quitting) PostQuitMessage(exit_code);
}

WebShell::WebShell(ShellBuilder builder, AppContext context)
    : impl_(std::make_unique<Impl>()), context_(std::move(context)) {
  impl_->self = this;
  impl_->builder = std::move(builder);
  // The immediate commands start the system's URL handler on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  register_classes();
  g_calls =
      CreateWindowExW(0, kCallClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  impl_->page_policy = app_page_policy(context_);
}

// Defined here, where `Impl` and `Window` are complete types, as destroying the unique_ptrs
// requires.
WebShell::~WebShell() = default;

std::optional<std::filesystem::path> WebShell::user_data_root() const {
  PWSTR path = nullptr;
  std::optional<std::filesystem::path> root;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path && *path) {
    root = std::filesystem::path(path);
  }
  // Runs on success and failure alike; CoTaskMemFree accepts null.
  CoTaskMemFree(path);
  return root;
}

std::optional<std::filesystem::path> WebShell::local_data_dir() const {
  auto root = user_data_root();
  if (!root) return std::nullopt;
  return *root / context_.identifier;
}

// Only posts the work, so it may be called from any thread and returns before any window closes.
void WebShell::request_exit(int code) {
  Impl* impl = impl_.get();
  run_on_main([impl, code] {
    impl->exit_code = code;
    impl->quitting = true;
    impl->close_all();
    PostQuitMessage(code);
  });
}

// Answers nothing on success, otherwise the error text. Until the final push the local `w` owns
// the window's state, so an early return frees it.
std::optional<std::string> WebShell::create_window(const WindowEntry& entry,
                                                   const std::optional<std::filesystem::path>& data_dir) {
  auto folder = data_dir ? data_dir : local_data_dir();
  if (!folder) return std::string("unknown path");
  auto w = std::make_unique<Window>();
  w->impl = impl_.get();
  w->label = entry.label;
  w->token = random_token();
  w->min_width = entry.min_width;
  w->min_height = entry.min_height;

  // Width and height are for the client area. If the frame adds 8 on each side, 800 becomes left
  // -8 and right 808, hence the subtraction below giving 816.
  RECT r{0, 0, entry.width, entry.height};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  w->hwnd = CreateWindowExW(0, kWindowClass, wide_text(entry.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), w.get());
  if (!w->hwnd) return "cannot create the window: " + windows_error_text(GetLastError());

  // Commands of this window; progress channels deliver to its page.
  Impl* impl = impl_.get();
  // Stays valid when `w` moves into the vector, since only the owning pointer moves.
  Window* raw = w.get();
  std::shared_ptr<std::atomic<bool>> alive = w->alive;
  w->services =
      window_services(impl->runtime, impl->builder.updater.get(), alive, run_on_main, [raw](const std::string& script) {
        // `view` is null until `create_webview` has succeeded.
        if (raw->view) raw->view->run_script(script);
      });

  WebViewEvents events;
  events.message = [raw, alive](const std::string& text, const std::string& source,
                                std::function<void(const std::string&)> reply) {
    auto answer = [alive, reply = std::move(reply)](const Reply& result) {
      std::string envelope = page_reply_text(result);
      // `answer` may run on another thread, so the reply is posted. `alive` is tested on the
      // event-loop thread, the one that clears it, so the window cannot close between test and
      // reply.
      run_on_main([alive, reply, envelope] {
        if (*alive) reply(envelope);
      });
    };
    handle_page_call(text, raw->token, source, raw->impl->self->context().access, raw->services, answer);
  };
  events.navigation = [this](const std::string& uri) { return allow_navigation(context_.access, uri); };
  events.resource = [this](const std::string& uri) { return serve_app_request(context_, impl_->page_policy, uri); };
  events.gone = [this] {
    std::fprintf(stderr, "halvane-desktop: the web view went away\n");
    request_exit(1);
  };
  WebViewSettings settings{entry.label, entry.title, entry.width, entry.height, *folder};
  auto view = create_webview(w->hwnd, settings, std::move(events), run_on_main);
  if (!view) {
    *w->alive = false;
    HWND hwnd = w->hwnd;
    // With the pointer cleared, WM_DESTROY skips `window_gone`, which would otherwise find no open
    // window and post a quit message if this were the first one.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return view.error().message;
  }
  w->view = std::move(view.value());
  // Both scripts must be added before `navigate`, or the first document would start without the
  // bridge. The token goes only into the script for the bridge's own world.
  w->view->add_start_script(bridge_page_script(context_.bridge_global), "");
  w->view->add_start_script(bridge_world_script(w->token), kBridgeWorld);
  w->view->navigate(window_start_address(context_, entry));
  ShowWindow(w->hwnd, SW_SHOWNORMAL);
  impl_->windows.push_back(std::move(w));
  return std::nullopt;
}

int WebShell::run() {
  auto failure = start_up_failure(
      context_, [this](const WindowEntry& entry) { return create_window(entry, std::nullopt); },
      impl_->builder.setup ? std::function<Result<Ok>()>([this] { return impl_->builder.setup(*this); }) : nullptr);
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    // As no message loop will run on this path, `quitting` keeps the closing windows from posting
    // a quit message.
    impl_->quitting = true;
    impl_->close_all();
    return 1;
  }
  MSG msg;
  // Zero means WM_QUIT and -1 an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return impl_->exit_code;
}

}  // namespace halvane::shell
