/*
 * Builds descriptor JSON from editable text fields and checks what validate_descriptor makes of
 * it. The fixture's good() gives a descriptor that passes; each refusal case alters either that
 * descriptor or the request around it, and check() renders the fields and validates them against
 * the loaded policy. Refusals are compared by error message, so a case also pins down which of the
 * two codes is given. The last test skips check() because it needs control over the raw byte
 * count.
 */
#include "standard_update/validate_descriptor.h"

#include <gtest/gtest.h>

#include "standard_update/policy.h"

namespace halvane::updater {
namespace {

// Numbers are kept as text so that a case can write something that is no JSON number, such as
// bytes = "x". `url` starts empty because it depends on the policy's origin; good() fills it in.
struct Fields {
  std::string version = "0.2.0";
  std::string protocol_major = "3";
  std::string url;
  std::string bytes = "1000";
  std::string sha256 = std::string(64, 'e');
};

// Values are pasted in unescaped, and protocolMajor and bytes go in without quotes so that they
// read as JSON numbers.
std::string text(const Fields& f) {
  return "{\"version\":\"" + f.version + "\",\"protocolMajor\":" + f.protocol_major + ",\"url\":\"" + f.url +
         "\",\"bytes\":" + f.bytes + ",\"sha256\":\"" + f.sha256 + "\"}";
}

class ValidateDescriptor : public ::testing::Test {
 protected:
  Fields good() const {
    Fields f;
    f.url = origin_ + "/releases/0.2.0/Halvane-0.2.0-x64-setup.exe";
    return f;
  }
  // The defaults form a request that good() satisfies: 0.2.0 wanted, protocol 3, 0.1.9 running.
  Result<Descriptor> check(const Fields& f, std::string_view requested = "0.2.0", std::uint32_t major = 3,
                           std::string_view running = "0.1.9") {
    return validate_descriptor(text(f), requested, major, running, load_policy());
  }
  // Taken from the same policy that check() passes, so the URLs follow the configured origin.
  std::string origin_ = load_policy().origin;
};

TEST_F(ValidateDescriptor, AcceptsAMatchingDescriptor) {
  auto d = check(good());
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d.value().url, origin_ + "/releases/0.2.0/Halvane-0.2.0-x64-setup.exe");
  Fields at_max = good();
  // 26214400 is 25 * 1024 * 1024 and still accepted; the table below refuses 26214401.
  at_max.bytes = "26214400";
  EXPECT_TRUE(check(at_max).ok());
  EXPECT_TRUE(check(good(), "0.2.0", 3, "0.1.10").ok());
}

TEST_F(ValidateDescriptor, RefusesInItsOrder) {
  // Edits a fresh copy, so no case sees another's change.
  auto f = [&](auto edit) {
    Fields x = good();
    edit(x);
    return x;
  };
  // `code` is the expected error message and `what` labels a failure. In two rows the request is
  // changed along with the descriptor, so that the values agree and a mismatch cannot be the
  // reason: "v0.2.0" is refused for its form, protocol major 0 for being zero.
  struct Case {
    const char* what;
    Fields fields;
    std::string requested = "0.2.0";
    std::uint32_t major = 3;
    std::string running = "0.1.9";
    const char* code;
  } cases[] = {
      {"version differs from request", good(), "0.2.1", 3, "0.1.9", "invalid-descriptor"},
      {"requested text with v", f([](Fields& x) { x.version = "v0.2.0"; }), "v0.2.0", 3, "0.1.9", "invalid-version"},
      {"running pre-release", good(), "0.2.0", 3, "0.1.9-beta", "invalid-version"},
      {"running build part", good(), "0.2.0", 3, "0.1.9+7", "invalid-version"},
      {"equal to running", good(), "0.2.0", 3, "0.2.0", "invalid-descriptor"},
      {"older than running", good(), "0.2.0", 3, "0.3.0", "invalid-descriptor"},
      {"protocol major 0 requested 0", f([](Fields& x) { x.protocol_major = "0"; }), "0.2.0", 0, "0.1.9",
       "invalid-descriptor"},
      {"protocol major differs", good(), "0.2.0", 4, "0.1.9", "invalid-descriptor"},
      {"bytes 0", f([](Fields& x) { x.bytes = "0"; }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
      {"bytes over max", f([](Fields& x) { x.bytes = "26214401"; }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
      {"sha upper case", f([](Fields& x) { x.sha256 = std::string(64, 'E'); }), "0.2.0", 3, "0.1.9",
       "invalid-descriptor"},
      {"sha 63", f([](Fields& x) { x.sha256 = std::string(63, 'e'); }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
      {"sha 65", f([](Fields& x) { x.sha256 = std::string(65, 'e'); }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
      {"url trailing slash", f([](Fields& x) { x.url += "/"; }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
      {"url letter case", f([](Fields& x) { x.url.replace(x.url.find("Halvane"), 1, "h"); }), "0.2.0", 3, "0.1.9",
       "invalid-descriptor"},
      {"url default port", f([&](Fields& x) { x.url.insert(origin_.size(), ":443"); }), "0.2.0", 3, "0.1.9",
       "invalid-descriptor"},
      {"url percent escape", f([](Fields& x) { x.url.replace(x.url.find("Halvane"), 1, "%48"); }), "0.2.0", 3, "0.1.9",
       "invalid-descriptor"},
      {"not JSON", f([](Fields& x) { x.bytes = "x"; }), "0.2.0", 3, "0.1.9", "invalid-descriptor"},
  };
  for (const auto& c : cases) {
    auto r = check(c.fields, c.requested, c.major, c.running);
    // Must be an ASSERT: the next line reads the error, which an accepted descriptor does not
    // have.
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().message, c.code) << c.what;
  }
}

TEST_F(ValidateDescriptor, SizeLimitBeforeReading) {
  std::string padded = text(good());
  // Trailing spaces are legal JSON, so the padded text stays valid at exactly 16384 bytes. One
  // more space is refused, which shows that the limit counts raw bytes, whitespace included.
  padded += std::string(16384 - padded.size(), ' ');
  EXPECT_TRUE(validate_descriptor(padded, "0.2.0", 3, "0.1.9", load_policy()).ok());
  EXPECT_EQ(validate_descriptor(padded + " ", "0.2.0", 3, "0.1.9", load_policy()).error().message,
            "invalid-descriptor");
}

}  // namespace
}  // namespace halvane::updater
