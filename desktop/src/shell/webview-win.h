// The web content engine of the Windows window, as the shell uses it: scripts
// added at document start (the page's world or the bridge's own), navigation,
// scripts run in the page, the page's messages with one reply each, requests
// to the application's own origin answered by the shell, and every
// navigation put to the shell first.
//
// The engine itself (Edge WebView2) is not part of this build. In its place
// stands a page port: a named pipe that a test host, playing the page and the
// engine's message port, opens for a run that names it with both the
// --page-port=NAME flag and HALVANE_PAGE_PORT. Without it no web view can be
// created, as on a system without the engine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bridge/page_bridge.h"
#include "halvane/result.h"

namespace halvane::shell {

inline constexpr const wchar_t* kPagePortFlag = L"--page-port=";
inline constexpr const wchar_t* kPagePortEnv = L"HALVANE_PAGE_PORT";

// Called on the event-loop thread.
struct WebViewEvents {
  // A message of the bridge's world from the top document at `source_uri`;
  // `reply` may be called once, from any thread.
  std::function<void(const std::string& text, const std::string& source_uri,
                     std::function<void(const std::string& reply)> reply)>
      message;
  // False refuses the navigation; a new window is always refused.
  std::function<bool(const std::string& uri)> navigation;
  std::function<PageResponse(const std::string& uri)> resource;
  // The engine went away; the window cannot go on.
  std::function<void()> gone;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // `world` empty: the page's own world.
  virtual void add_start_script(const std::string& source, const std::string& world) = 0;
  virtual void navigate(const std::string& uri) = 0;
  // From any thread.
  virtual void run_script(const std::string& source) = 0;
  // The window closes.
  virtual void close() = 0;
};

struct WebViewSettings {
  std::string label;
  std::string title;
  int width = 0, height = 0;
  std::filesystem::path data_folder;  // made before the engine starts
};

// `on_ui` runs a function on the event-loop thread. Fails with the engine's
// reason when none can be started.
Result<std::unique_ptr<WebView>> create_webview(HWND window, const WebViewSettings& settings, WebViewEvents events,
                                                std::function<void(std::function<void()>)> on_ui);

}  // namespace halvane::shell
