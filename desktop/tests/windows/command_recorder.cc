// Stands in for the update installer and for the system's web browser in the
// Windows tests: appends the command line it was started with, exactly as it
// received it, as one UTF-8 line to HALVANE_TEST_RECORD_DIR\<own file name>.txt,
// then signals the event Local\halvane-recorded-<own file name>.
#include <windows.h>

#include <string>

#include "common/wide_text-win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t dir[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"HALVANE_TEST_RECORD_DIR", dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  wchar_t self[MAX_PATH];
  DWORD m = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring own(self, m);
  own = own.substr(own.find_last_of(L"\\/") + 1);
  std::wstring record = std::wstring(dir, n) + L"\\" + own + L".txt";
  HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  std::string line = halvane::utf8_text(GetCommandLineW()) + "\n";
  DWORD written = 0;
  BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, (L"Local\\halvane-recorded-" + own).c_str());
  if (event) {
    SetEvent(event);
    CloseHandle(event);
  }
  return ok ? 0 : 4;
}
