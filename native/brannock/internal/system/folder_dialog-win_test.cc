/*
 * Checks the shell folder dialog against a fake table of shell functions, so no window opens. A
 * test resets the shared fake, sets the answers it wants, runs a pick and then compares the
 * outcome with what the fake recorded. The counters show whether OLE set-up and item memory are
 * balanced on the success, cancel and failure paths.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "system/shell_calls-win.h"
#include "system/wide_text.h"

namespace brannock::platform {
namespace {

// A stand-in for the shell: records what the dialog was given and answers
// as told, including the failures the real dialog cannot be made to show.
struct FakeShell {
  HRESULT init_result = S_OK;
  int inits = 0, uninits = 0, frees = 0, browses = 0;
  // A copy of the record only: its pointers lead to locals of the pick and dangle afterwards. That
  // is why the title is copied separately and pszDisplayName is only compared with null.
  BROWSEINFOW seen{};
  std::wstring title;
  bool returns_item = true;
  DWORD browse_error = ERROR_SUCCESS;
  BOOL resolves = TRUE;
  DWORD resolve_error = ERROR_SUCCESS;
  std::wstring path;
  HWND sent_to = nullptr;
  UINT sent_message = 0;
  WPARAM sent_wparam = 0;
  std::wstring sent_text;
};

// Global because the shell functions are plain pointers with no room for a context. Each case
// assigns a new FakeShell, or counts from the case before would leak in.
FakeShell fake;
HWND const kForeground = reinterpret_cast<HWND>(0x1234);
HWND const kDialog = reinterpret_cast<HWND>(0x99);
// Stands for the chosen item. Only its address matters: fake_free checks that the same pointer
// comes back.
alignas(8) unsigned char item_storage[16];

HRESULT WINAPI fake_init(LPVOID) {
  ++fake.inits;
  return fake.init_result;
}
void WINAPI fake_uninit() { ++fake.uninits; }
void WINAPI fake_free(LPVOID memory) {
  EXPECT_EQ(memory, static_cast<void*>(item_storage));
  ++fake.frees;
}
PIDLIST_ABSOLUTE WINAPI fake_browse(LPBROWSEINFOW info) {
  ++fake.browses;
  fake.seen = *info;
  fake.title = info->lpszTitle != nullptr ? info->lpszTitle : L"";
  // Plays the dialog's initialised message during the call, while the callback's data is still
  // alive. The callback then arrives in fake_send.
  if (info->lpfn != nullptr) info->lpfn(kDialog, BFFM_INITIALIZED, 0, info->lParam);
  // Set last, so that nothing done in the callback can replace the error the code under test will
  // read.
  SetLastError(fake.browse_error);
  return fake.returns_item ? reinterpret_cast<PIDLIST_ABSOLUTE>(item_storage) : nullptr;
}
BOOL WINAPI fake_path(PCIDLIST_ABSOLUTE, LPWSTR out) {
  wcscpy(out, fake.path.c_str());
  // Set whatever the result, since the pick looks at the error only when resolving failed.
  SetLastError(fake.resolve_error);
  return fake.resolves;
}
HWND WINAPI fake_foreground() { return kForeground; }
LRESULT WINAPI fake_send(HWND to, UINT message, WPARAM wparam, LPARAM lparam) {
  fake.sent_to = to;
  fake.sent_message = message;
  fake.sent_wparam = wparam;
  // The text is copied because the pointer is good only while the pick runs.
  fake.sent_text = reinterpret_cast<const wchar_t*>(lparam);
  return 0;
}

halvane::Result<PickOutcome> pick(std::string_view title, std::string_view initial) {
  // Filled by position, so the order here has to follow the members of ShellCalls.
  ShellCalls calls{fake_init, fake_uninit, fake_free, fake_browse, fake_path, fake_foreground, fake_send};
  return make_folder_dialog(calls)->pick(title, initial);
}

TEST(WindowsFolderDialog, RecordOwnerAndInitialSelection) {
  fake = FakeShell{};
  // The same two characters are given here as UTF-16 and expected below as UTF-8: U+30ED is e3 83
  // ad and U+30B0 is e3 82 b0. This covers the conversion of the path; the title covers the other
  // direction.
  fake.path = L"D:\\Games\\\u30ed\u30b0";
  auto got = pick("\xe3\x83\xad\xe3\x82\xb0\xe3\x81\xae\xe5\xa0\xb4\xe6\x89\x80", "C:\\Games\\EFT");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_FALSE(got->canceled);
  EXPECT_EQ(got->path, "D:\\Games\\\xe3\x83\xad\xe3\x82\xb0");
  EXPECT_EQ(fake.seen.ulFlags, kFolderDialogFlags);
  EXPECT_EQ(fake.seen.hwndOwner, kForeground);  // the window in front when the request came
  EXPECT_EQ(fake.seen.pidlRoot, nullptr);
  EXPECT_NE(fake.seen.pszDisplayName, nullptr);
  EXPECT_EQ(fake.title, L"\u30ed\u30b0\u306e\u5834\u6240");
  // Once the dialog has initialised it is moved to the initial folder.
  EXPECT_EQ(fake.sent_to, kDialog);
  EXPECT_EQ(fake.sent_message, static_cast<UINT>(BFFM_SETSELECTIONW));
  EXPECT_EQ(fake.sent_wparam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(fake.sent_text, L"C:\\Games\\EFT");
  // One item was returned, so it must be freed exactly once, and OLE undone as often as it was set
  // up.
  EXPECT_EQ(fake.frees, 1);
  EXPECT_EQ(fake.inits, 1);
  EXPECT_EQ(fake.uninits, 1);
}

TEST(WindowsFolderDialog, OutcomesAndFailureTexts) {
  struct Case {
    const char* label;
    bool returns_item;
    DWORD browse_error;
    BOOL resolves;
    DWORD resolve_error;
    std::wstring path;
    bool canceled;
    std::string error;  // empty: no failure
    // One whenever the dialog returned an item, even if its path could not be resolved; zero when
    // it returned none.
    int frees;
  } cases[] = {
      {"closed without a choice", false, ERROR_SUCCESS, TRUE, 0, L"", true, "", 0},
      {"dialog failed", false, ERROR_NOT_ENOUGH_MEMORY, TRUE, 0, L"", false, system_message(ERROR_NOT_ENOUGH_MEMORY),
       0},
      {"no path, no reason", true, ERROR_SUCCESS, FALSE, ERROR_SUCCESS, L"", false,
       "selected folder path could not be resolved", 1},
      {"no path, with reason", true, ERROR_SUCCESS, FALSE, ERROR_PATH_NOT_FOUND, L"", false,
       system_message(ERROR_PATH_NOT_FOUND), 1},
      {"empty path", true, ERROR_SUCCESS, TRUE, ERROR_SUCCESS, L"", false, "selected folder path is empty", 1},
  };
  for (const auto& c : cases) {
    fake = FakeShell{};
    fake.returns_item = c.returns_item;
    fake.browse_error = c.browse_error;
    fake.resolves = c.resolves;
    fake.resolve_error = c.resolve_error;
    fake.path = c.path;
    auto got = pick("t", "C:\\");
    // The only case without an error is the cancelled one, so an empty path is right for the whole
    // branch.
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.label << ": " << got.error().message;
      EXPECT_EQ(got->canceled, c.canceled) << c.label;
      EXPECT_EQ(got->path, "") << c.label;
    } else {
      ASSERT_FALSE(got.ok()) << c.label;
      EXPECT_EQ(got.error().message, c.error) << c.label;
    }
    EXPECT_EQ(fake.frees, c.frees) << c.label;
    // OLE set-up succeeds in all these cases, so it must be undone once whichever way the pick
    // ends.
    EXPECT_EQ(fake.uninits, 1) << c.label;
  }
}

TEST(WindowsFolderDialog, OleIsUndoneOnlyWhenItsSetUpSucceeded) {
  struct Case {
    HRESULT init;
    int uninits;
  } cases[] = {{S_OK, 1}, {S_FALSE, 1}, {RPC_E_CHANGED_MODE, 0}};
  for (const auto& c : cases) {
    fake = FakeShell{};
    fake.init_result = c.init;
    fake.path = L"C:\\x";
    auto got = pick("t", "C:\\");
    // Holds for the failed set-up too: the dialog still opens and returns its path.
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(fake.browses, 1) << c.init;
    EXPECT_EQ(fake.uninits, c.uninits) << c.init;
  }
}

TEST(WindowsFolderDialog, NulInTheTextsIsRefusedBeforeTheDialogOpens) {
  // The lengths are explicit because a view made from the bare literal would stop at the zero.
  // Each pair has one bad text: the title "a\0b" with 3 characters, then a folder whose fourth and
  // last character is the zero.
  for (auto [title, initial] : {std::pair<std::string_view, std::string_view>{std::string_view("a\0b", 3), "C:\\"},
                                {"t", std::string_view("C:\\\0x", 4)}}) {
    fake = FakeShell{};
    auto got = pick(title, initial);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message, system_message(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fake.browses, 0);
    EXPECT_EQ(fake.uninits, 1);  // the set-up is still undone
  }
}

}  // namespace
}  // namespace brannock::platform
