#include <windows.h>
#include <shellapi.h>

#include "bridge/url_opener.h"
#include "common/wide_text-win.h"

namespace halvane::shell {

// The shell's default action for the address, window shown normally; the
// handler is not waited for.
std::optional<std::string> open_with_system_handler(boost::asio::io_context&, const std::string& url) {
  std::wstring target = wide_text(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return std::nullopt;
  return windows_error_text(GetLastError());
}

}  // namespace halvane::shell
