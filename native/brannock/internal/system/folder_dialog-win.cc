/*
 * Shows the classic shell folder dialog and returns the chosen path as UTF-8. The shell functions
 * are reached through a table of pointers, filled either from the system libraries or by the
 * caller. A pick sets OLE up, runs the dialog, turns the returned item into a path and undoes OLE
 * again. Cancelling is a normal outcome, kept apart from failure by the thread's last error.
 */
#include "fs/windows_path.h"
#include "system/shell_calls-win.h"
#include "system/wide_text.h"
#include "system/windows_platform.h"

namespace brannock::platform {

namespace {

constexpr DWORD kPathUnits = 32'768;

using Shell = ShellCalls;

template <class F>
bool bind(HMODULE module, const char* name, F& out) {
  // Goes through void* because GetProcAddress returns a generic function pointer type. A missing
  // function leaves out null.
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return out != nullptr;
}

// Loaded only for a pick, so no other request pays for the shell's libraries.
halvane::Result<Shell> load_shell() {
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HMODULE user = LoadLibraryW(L"user32.dll");
  if (ole == nullptr || shell == nullptr || user == nullptr) return halvane::fail(system_message(GetLastError()));
  // The libraries are not released here: the pointers in the table lead into them and must stay
  // valid.
  Shell s{};
  bool ok = bind(ole, "OleInitialize", s.ole_initialize) && bind(ole, "OleUninitialize", s.ole_uninitialize) &&
            bind(ole, "CoTaskMemFree", s.task_mem_free) && bind(shell, "SHBrowseForFolderW", s.browse) &&
            bind(shell, "SHGetPathFromIDListW", s.path_from_id_list) &&
            bind(user, "GetForegroundWindow", s.foreground_window) && bind(user, "SendMessageW", s.send_message);
  if (!ok) return halvane::fail(system_message(GetLastError()));
  return s;
}

// Reaches the callback through lParam. It only borrows both pointers, which is enough because the
// dialog closes before run() returns.
struct CallbackData {
  const Shell* shell;
  const wchar_t* initial;
};

// Opens the dialog at the initial folder once it has initialised.
int CALLBACK on_dialog_event(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    const auto* d = reinterpret_cast<const CallbackData*>(data);
    d->shell->send_message(hwnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(d->initial));
  }
  return 0;
}

class ShellFolderDialog : public FolderDialog {
 public:
  explicit ShellFolderDialog(Shell shell) : shell_(shell) {}

  halvane::Result<PickOutcome> pick(std::string_view title, std::string_view initial_folder) override {
    HRESULT init = shell_.ole_initialize(nullptr);
    // S_FALSE means OLE was already set up on this thread, and still has to be balanced. With any
    // other result the dialog is tried all the same, but nothing is undone.
    const bool initialised = init == S_OK || init == S_FALSE;
    // A separate method, so that each of its early returns still passes the clean-up below.
    halvane::Result<PickOutcome> result = run(title, initial_folder);
    if (initialised) shell_.ole_uninitialize();
    return result;
  }

 private:
  halvane::Result<PickOutcome> run(std::string_view title, std::string_view initial_folder) {
    if (winpath::has_nul(title) || winpath::has_nul(initial_folder)) {
      return halvane::fail(system_message(ERROR_INVALID_PARAMETER));
    }
    std::wstring title_text = to_wide(title);
    std::wstring initial = to_wide(initial_folder);
    // The shell writes the chosen item's display name here. The text is not used, but the record
    // has to offer a buffer.
    std::wstring display(kPathUnits, L'\0');
    CallbackData data{&shell_, initial.c_str()};

    BROWSEINFOW info{};
    info.hwndOwner = shell_.foreground_window();
    info.pidlRoot = nullptr;
    info.pszDisplayName = display.data();
    info.lpszTitle = title_text.c_str();
    info.ulFlags = kFolderDialogFlags;
    info.lpfn = on_dialog_event;
    info.lParam = reinterpret_cast<LPARAM>(&data);
    info.iImage = 0;

    // The dialog returns null both for cancelling and for failing. Clearing the error first keeps
    // an old one from making a cancel look like a failure.
    SetLastError(ERROR_SUCCESS);
    PIDLIST_ABSOLUTE item = shell_.browse(&info);
    if (item == nullptr) {
      DWORD err = GetLastError();
      if (err == ERROR_SUCCESS) return PickOutcome{true, ""};
      return halvane::fail(system_message(err));
    }
    std::wstring path(kPathUnits, L'\0');
    SetLastError(ERROR_SUCCESS);
    BOOL resolved = shell_.path_from_id_list(item, path.data());
    // Saved before the item is freed, since that call may change the last error.
    DWORD err = GetLastError();
    shell_.task_mem_free(item);
    if (!resolved) {
      if (err == ERROR_SUCCESS) return halvane::fail("selected folder path could not be resolved");
      return halvane::fail(system_message(err));
    }
    // The buffer keeps its full length after the call, so it is cut at the first zero: "D:\Games"
    // leaves 8 characters.
    path.resize(path.find(L'\0'));
    if (path.empty()) return halvane::fail("selected folder path is empty");
    return PickOutcome{false, from_wide(path)};
  }

  Shell shell_;
};

}  // namespace

// Takes the table ready-made, so the dialog's logic can run without the real shell.
std::unique_ptr<FolderDialog> make_folder_dialog(const ShellCalls& calls) {
  return std::make_unique<ShellFolderDialog>(calls);
}

halvane::Result<std::unique_ptr<FolderDialog>> make_shell_folder_dialog() {
  auto shell = load_shell();
  if (!shell.ok()) return shell.error();
  return make_folder_dialog(*shell);
}

}  // namespace brannock::platform
