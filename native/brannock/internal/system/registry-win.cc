/*
 * Reads registry keys through a handle that closes itself. Each query opens its own key with only
 * the access it needs and lets it go on return, so nothing is kept between calls. Listing and
 * opening report a failed open with the system's text, while reading a string answers "" for a
 * failed open, a failed query or another type.
 */
#include <windows.h>

#include "system/wide_text.h"
#include "system/windows_platform.h"

namespace brannock::platform {

namespace {

HKEY root_key(RegistryRoot root) { return root == RegistryRoot::kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

class Key {
 public:
  Key(RegistryRoot root, std::string_view path, REGSAM access) {
    status_ = RegOpenKeyExW(root_key(root), to_wide(path).c_str(), 0, access, &key_);
  }
  // A failed open leaves no handle to close.
  ~Key() {
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  // A copy would close the same handle twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool ok() const { return status_ == ERROR_SUCCESS; }
  LSTATUS status() const { return status_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_;
};

}  // namespace

halvane::Result<std::vector<std::string>> WindowsRegistry::subkey_names(RegistryRoot root, std::string_view path,
                                                                        std::size_t limit) const {
  Key key(root, path, KEY_READ);
  if (!key.ok()) return halvane::fail(system_message(static_cast<unsigned long>(key.status())));
  std::vector<std::string> names;
  // Key names are at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0; names.size() < limit; ++index) {
    // In: the buffer's room, out: the name's length. Without the reset, a 3-letter name would
    // leave room for 3, and a longer name after it would end the loop.
    DWORD length = 256;
    LSTATUS s = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (s != ERROR_SUCCESS) break;  // the end, or a failure: what was listed stays
    names.push_back(from_wide(std::wstring_view(name, length)));
  }
  return names;
}

halvane::Status WindowsRegistry::open_for_query(RegistryRoot root, std::string_view path) const {
  Key key(root, path, KEY_QUERY_VALUE);
  if (!key.ok()) return halvane::fail(system_message(static_cast<unsigned long>(key.status())));
  return halvane::Ok{};
}

std::string WindowsRegistry::string_value(RegistryRoot root, std::string_view path, std::string_view name) const {
  Key key(root, path, KEY_QUERY_VALUE);
  if (!key.ok()) return "";
  const std::wstring value_name = to_wide(name);
  DWORD type = 0, size = 0;
  // With no buffer given, the call answers only the type and the size in bytes.
  if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "";
  // A REG_EXPAND_SZ text comes back as stored, its %NAME% parts not expanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
  // "ab" with its zero takes 6 bytes, so 4 units are made and 8 bytes offered.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
      ERROR_SUCCESS) {
    return "";
  }
  data.resize(got / sizeof(wchar_t));
  // Stored strings need not end in a zero, and may hold more than one.
  if (auto zero = data.find(L'\0'); zero != std::wstring::npos) data.resize(zero);
  return from_wide(data);
}

}  // namespace brannock::platform
