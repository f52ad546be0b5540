// Deleting and renaming in the update cache folder, with a second try through
// a handle when the plain call meets access denied (a file someone else holds
// open with delete sharing, or one marked read-only).
#pragma once

#include <windows.h>

namespace halvane::updater {

// The system error of the last try, or ERROR_SUCCESS.
DWORD delete_cache_file(const wchar_t* path);
bool rename_over(const wchar_t* from, const wchar_t* to);
// Errors that say the file is not there at all.
bool is_absent_error(DWORD err);

}  // namespace halvane::updater
