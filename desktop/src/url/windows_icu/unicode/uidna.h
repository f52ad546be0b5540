#pragma once

// The few ICU calls the URL parser makes, for the Windows build: they are
// taken from the system's own ICU (icu.dll, Windows 10 1903 and later) at run
// time by system_icu-win.cc. Without it every call fails, so a host that
// needs UTS #46 processing is refused rather than guessed at.

#include <cstdint>

typedef int UErrorCode;
enum : UErrorCode { U_ZERO_ERROR = 0, U_MISSING_RESOURCE_ERROR = 2, U_BUFFER_OVERFLOW_ERROR = 15 };
inline bool U_SUCCESS(UErrorCode code) { return code <= U_ZERO_ERROR; }
inline bool U_FAILURE(UErrorCode code) { return code > U_ZERO_ERROR; }

struct UIDNA;

struct UIDNAInfo {
  std::int16_t size;
  std::int8_t isTransitionalDifferent;
  std::int8_t reservedB3;
  std::uint32_t errors;
  std::int32_t reservedI2;
  std::int32_t reservedI3;
};
#define UIDNA_INFO_INITIALIZER \
  { static_cast<std::int16_t>(sizeof(UIDNAInfo)), 0, 0, 0, 0, 0 }

enum : std::uint32_t {
  UIDNA_CHECK_BIDI = 4,
  UIDNA_CHECK_CONTEXTJ = 8,
  UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10,
  UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20,
};
enum : std::uint32_t {
  UIDNA_ERROR_EMPTY_LABEL = 1,
  UIDNA_ERROR_LABEL_TOO_LONG = 2,
  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4,
  UIDNA_ERROR_LEADING_HYPHEN = 8,
  UIDNA_ERROR_TRAILING_HYPHEN = 0x10,
  UIDNA_ERROR_HYPHEN_3_4 = 0x20,
};

UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* status);
void uidna_close(UIDNA* idna);
std::int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, std::int32_t length, char* dest,
                                    std::int32_t capacity, UIDNAInfo* info, UErrorCode* status);

// Whether the system's ICU could be loaded (for tests).
bool halvane_system_icu_available();
