/*
 * Turns a host name into its ASCII form or refuses it. ASCII names without an xn-- label are only
 * lower-cased; other names go through ICU's UTS #46 converter, which is opened once and shared.
 * Forbidden characters are looked for before and after, because the mapping can produce characters
 * the input did not hold.
 */
#include "url/domain_to_ascii.h"

#include <unicode/uidna.h>

#include <memory>

namespace halvane::url {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The letters match in either case, so XN--a counts too. Such a label is ASCII already but still
// has to go through ICU, which checks what it encodes.
bool has_ace_prefix(std::string_view label) {
  return label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-';
}

// The standard asks for CheckHyphens and VerifyDnsLength off; ICU always
// reports both kinds, so those bits are not counted as errors.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One converter for the process; ICU's UTS #46 object is immutable and safe
// to share between threads.
const UIDNA* uts46() {
  // Initialised once, even with several threads calling. A failed open is kept as null and not
  // tried again.
  static const std::unique_ptr<UIDNA, IdnaCloser> kIdna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* created = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? created : nullptr);
  }();
  return kIdna.get();
}

bool any_forbidden(std::string_view s) {
  for (char c : s) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

// Bytes from 0x80 up are not forbidden, so UTF-8 text passes the first check and reaches ICU.
bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // Refused before IDNA as well as after: a NUL or a slash must never reach
  // a step that could cut or reinterpret the name.
  if (domain.empty() || any_forbidden(domain)) return std::nullopt;

  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool ace = false;
  if (ascii) {
    std::size_t start = 0;
    // Visits each label, the last one included: for "a.xn--b" the first round tests "a", the
    // second starts at 2, finds no further dot and tests "xn--b".
    for (;;) {
      std::size_t dot = domain.find('.', start);
      ace = ace || has_ace_prefix(domain.substr(start, dot == std::string_view::npos ? dot : dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }

  std::string out;
  // Lower-casing is the whole mapping for such names, so they work even when no converter could be
  // opened.
  if (ascii && !ace) {
    out.assign(domain);
    for (char& c : out) c = lower(c);
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > 0x7FFFFFFF / 4) return std::nullopt;
    const auto length = static_cast<std::int32_t>(domain.size());
    out.resize(domain.size() * 4 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                                            static_cast<std::int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second call gets exactly that. Status
    // must be reset first, because ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      info = UIDNA_INFO_INITIALIZER;
      status = U_ZERO_ERROR;
      n = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(), static_cast<std::int32_t>(out.size()), &info,
                                 &status);
    }
    // Two separate channels: a bad label leaves status successful and shows only as a bit in
    // info.errors.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
  }
  // A fullwidth percent sign maps to a plain one and is caught here. A name made only of soft
  // hyphens maps to nothing and is caught as empty.
  if (out.empty() || any_forbidden(out)) return std::nullopt;
  return out;
}

}  // namespace halvane::url
