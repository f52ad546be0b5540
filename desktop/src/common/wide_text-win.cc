/*
 * Converts between UTF-8 and UTF-16 and turns a Windows error code into readable text. Each
 * conversion calls the system twice, first to learn the length and then to fill a string of that
 * size.
 */
#include "common/wide_text-win.h"

#include <windows.h>

namespace halvane {

std::wstring wide_text(std::string_view utf8) {
  // The system call treats a zero length as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8_text(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string windows_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so the text is copied out before LocalFree. Inserts are
  // ignored because no arguments are supplied for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n && buffer ? std::wstring(buffer, n) : L"";
  if (buffer) LocalFree(buffer);
  // System messages usually end in a line break, which would separate the sentence from the code
  // appended below.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = utf8_text(message);
  if (text.empty()) text = "unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace halvane
