/*
 * Provides the ICU functions the URL code calls by forwarding them to the ICU library in the
 * Windows system folder. The library is looked up on first use and the function pointers are kept
 * for the life of the process. Callers see a missing library as an ordinary ICU failure status.
 */
#include <windows.h>

#include <initializer_list>

#include "unicode/uidna.h"

namespace {

using OpenFn = UIDNA* (*)(std::uint32_t, UErrorCode*);
using CloseFn = void (*)(UIDNA*);
using ToAsciiFn = std::int32_t (*)(const UIDNA*, const char*, std::int32_t, char*, std::int32_t, UIDNAInfo*,
                                   UErrorCode*);

// Holds either all three pointers or none; the lookup below never returns a partial set.
struct SystemIcu {
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  ToAsciiFn to_ascii = nullptr;
};

template <typename Fn>
Fn symbol(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Only from the system folder: a DLL of that name beside the program or in
// the current folder must not be picked up.
const SystemIcu& system_icu() {
  static const SystemIcu kIcu = [] {
    SystemIcu found;
    for (const wchar_t* name : {L"icu.dll", L"icuuc.dll"}) {
      HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (module == nullptr) continue;
      found.open = symbol<OpenFn>(module, "uidna_openUTS46");
      found.close = symbol<CloseFn>(module, "uidna_close");
      found.to_ascii = symbol<ToAsciiFn>(module, "uidna_nameToASCII_UTF8");
      // Returns without FreeLibrary on purpose: the pointers lead into the module, so it must stay
      // loaded.
      if (found.open != nullptr && found.close != nullptr && found.to_ascii != nullptr) return found;
      // A library lacking one function is dropped whole, and its pointers are cleared before the
      // next name is tried.
      found = SystemIcu{};
      FreeLibrary(module);
    }
    return found;
  }();
  return kIcu;
}

}  // namespace

// Testing one pointer is enough, since they are set together.
bool halvane_system_icu_available() { return system_icu().open != nullptr; }

UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* status) {
  if (!halvane_system_icu_available()) {
    *status = U_MISSING_RESOURCE_ERROR;
    return nullptr;
  }
  return system_icu().open(options, status);
}

void uidna_close(UIDNA* idna) {
  if (idna != nullptr && system_icu().close != nullptr) system_icu().close(idna);
}

std::int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, std::int32_t length, char* dest,
                                    std::int32_t capacity, UIDNAInfo* info, UErrorCode* status) {
  // The 0 returned here is not a usable length; callers must look at status first.
  if (idna == nullptr || system_icu().to_ascii == nullptr) {
    *status = U_MISSING_RESOURCE_ERROR;
    return 0;
  }
  return system_icu().to_ascii(idna, name, length, dest, capacity, info, status);
}
