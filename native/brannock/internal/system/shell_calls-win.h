#pragma once

// The shell calls the folder dialog makes, as one record, so that tests can
// stand in for the shell and drive every path the real dialog cannot.

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "platform/platform.h"

namespace brannock::platform {

struct ShellCalls {
  HRESULT(WINAPI* ole_initialize)(LPVOID);
  void(WINAPI* ole_uninitialize)();
  void(WINAPI* task_mem_free)(LPVOID);
  PIDLIST_ABSOLUTE(WINAPI* browse)(LPBROWSEINFOW);
  BOOL(WINAPI* path_from_id_list)(PCIDLIST_ABSOLUTE, LPWSTR);
  HWND(WINAPI* foreground_window)();
  LRESULT(WINAPI* send_message)(HWND, UINT, WPARAM, LPARAM);
};

// The dialog's record: only file-system folders, an edit box, the new style.
inline constexpr UINT kFolderDialogFlags = 0x51;

std::unique_ptr<FolderDialog> make_folder_dialog(const ShellCalls& calls);

}  // namespace brannock::platform
