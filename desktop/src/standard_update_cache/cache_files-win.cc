/*
 * Deletes and renames by path first, and only when that meets access denied opens the file itself
 * and asks for the same change through its handle with POSIX semantics. Any other error ends the
 * attempt at once. is_absent_error sorts the resulting codes for callers to whom a missing file is
 * as good as a deleted one.
 */
#include "standard_update_cache/cache_files-win.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace halvane::updater {
namespace {

// Values of the extended rename and delete classes (Windows 10 1709 and
// later); older systems, and Wine, answer that the class is unknown and the
// second try fails like the first.
constexpr int kFileDispositionInfoEx = 21;
constexpr int kFileRenameInfoEx = 22;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

struct DispositionInfoEx {
  DWORD flags;
};

// Shares everything, since a holder's existing access must be allowed for the open to succeed. The
// reparse flag makes a link itself the target instead of what it points to.
HANDLE open_for_delete(const wchar_t* path) {
  return CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

bool is_absent_error(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_DRIVE ||
         err == ERROR_BAD_NETPATH || err == ERROR_BAD_NET_NAME;
}

DWORD delete_cache_file(const wchar_t* path) {
  if (DeleteFileW(path)) return ERROR_SUCCESS;
  DWORD err = GetLastError();
  if (err != ERROR_ACCESS_DENIED) return err;
  HANDLE h = open_for_delete(path);
  if (h == INVALID_HANDLE_VALUE) return ERROR_ACCESS_DENIED;
  // With POSIX semantics the name goes away once this handle closes, even while others still have
  // the file open; the last flag lets a read-only file go too.
  DispositionInfoEx info{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadonly};
  BOOL done =
      SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx), &info, sizeof info);
  CloseHandle(h);
  // A failed second try is reported as access denied, which is_absent_error does not count as
  // absent.
  return done ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool rename_over(const wchar_t* from, const wchar_t* to) {
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  HANDLE h = open_for_delete(from);
  if (h == INVALID_HANDLE_VALUE) return false;
  // FILE_RENAME_INFO with the flags word in place of the old boolean.
  std::size_t name_bytes = std::wcslen(to) * sizeof(wchar_t);
  // sizeof already includes one character of FileName and the vector is zeroed, so the copied name
  // stays terminated although name_bytes leaves the terminator out.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  // The flags share the structure's first bytes with the boolean, hence a copy to its start.
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, to, name_bytes);
  BOOL done = SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                         static_cast<DWORD>(buffer.size()));
  CloseHandle(h);
  return done != 0;
}

}  // namespace halvane::updater
