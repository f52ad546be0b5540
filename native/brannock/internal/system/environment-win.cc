/*
 * Answers questions about environment variables, the home folder and the user's special folders
 * from the Windows API, converting between UTF-8 and wide text at the edges. An empty optional
 * means that there is no answer.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "system/wide_text.h"
#include "system/windows_platform.h"

namespace brannock::platform {

namespace {

std::optional<std::string> known(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::string> out;
  // The text is copied out before the shell's own memory is freed below.
  if (SUCCEEDED(hr) && path != nullptr) out = from_wide(path);
  CoTaskMemFree(path);  // also after a failure, as the call asks
  if (out && out->empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> WindowsEnvironment::variable(std::string_view name) const {
  std::wstring wide = to_wide(name);
  // The API stops at the first zero, so such a name would look up a different, shorter variable.
  if (wide.find(L'\0') != std::wstring::npos) return std::nullopt;
  // Cleared because a size of zero is ambiguous: only the last error tells a missing variable from
  // an empty one.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // The first call counts the terminating zero, the second does not: "abc" gives 4, then 3. If the
  // value grew in between, got is at least size and the result is empty.
  value.resize(got < size ? got : 0);
  return from_wide(value);
}

std::optional<std::string> WindowsEnvironment::known_folder(KnownFolder folder) const {
  switch (folder) {
    case KnownFolder::kDocuments:
      return known(FOLDERID_Documents);
    case KnownFolder::kOneDriveDocuments:
      return known(FOLDERID_SkyDriveDocuments);
    case KnownFolder::kRoamingAppData:
      return known(FOLDERID_RoamingAppData);
  }
  return std::nullopt;
}

std::optional<std::string> WindowsEnvironment::home_directory() const { return known(FOLDERID_Profile); }

}  // namespace brannock::platform
