/*
 * Tests the signature check with keys and signatures made by the real minisign tool, and skips
 * when it is not installed. Two key pairs are created once for the whole suite: the release key,
 * which the checks normally use, and a second one for a foreign signer. Tests sign a descriptor,
 * alter the data, the signature file or the key file, and expect either success or refusal.
 */
#include "standard_update/minisign_verify.h"

#include <gtest/gtest.h>

#include "standard_update/test_support/minisign_fixture.h"
#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater {
namespace {

class MinisignVerify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaving the pointers null is the sign by which SetUp skips each test; a skip raised there
    // keeps the test body from running.
    if (!test::minisign_available()) return;
    suite_dir = new test::TempDir();
    suite_key = new test::MinisignKey(test::make_minisign_key(suite_dir->path(), "release"));
    suite_other_key = new test::MinisignKey(test::make_minisign_key(suite_dir->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete suite_key;
    delete suite_other_key;
    delete suite_dir;
    suite_key = suite_other_key = nullptr;
    suite_dir = nullptr;
  }
  void SetUp() override {
    if (suite_key == nullptr) GTEST_SKIP() << "minisign is not installed";
  }
  // Returns the base64 of the whole signature file, the form the verifier takes. Without `key` the
  // release key signs.
  static std::string sign(std::string_view data, const std::string& comment = "timestamp:1 file:d", bool legacy = false,
                          const test::MinisignKey* key = nullptr) {
    return test::base64(test::minisign_sign(key ? *key : *suite_key, suite_dir->path(), data, comment, legacy));
  }
  static Status verify(std::string_view data, std::string_view sig) {
    return verify_descriptor_signature(data, sig, suite_key->policy_key);
  }

  static inline test::TempDir* suite_dir = nullptr;
  static inline test::MinisignKey* suite_key = nullptr;
  static inline test::MinisignKey* suite_other_key = nullptr;
};

const std::string kDescriptor = R"({"version":"0.2.0","protocolMajor":3})"
                                "\n";

TEST_F(MinisignVerify, GenuineSignatureVerifies) {
  EXPECT_TRUE(verify(kDescriptor, sign(kDescriptor)).ok());
  // A line feed after the base64 text, as a served file may have, must not matter.
  EXPECT_TRUE(verify(kDescriptor, sign(kDescriptor) + "\n").ok());
  EXPECT_TRUE(verify(kDescriptor, sign(kDescriptor, "")).ok());  // empty trusted comment
}

TEST_F(MinisignVerify, RefusesTamperingAndOtherSigners) {
  const std::string sig_file = test::minisign_sign(*suite_key, suite_dir->path(), kDescriptor, "timestamp:1");
  std::string edited_comment = sig_file;
  // Replaces the 11 characters of "timestamp:1" with as many, so only the digit changes and the
  // file's layout stays valid.
  edited_comment.replace(edited_comment.find("timestamp:1"), 11, "timestamp:2");
  std::string flipped = kDescriptor;
  // Index 3 is the 'e' of "version", which becomes 'd'.
  flipped[3] ^= 0x01;
  struct Case {
    const char* what;
    std::string data;
    std::string sig;
  } cases[] = {
      {"legacy signature", kDescriptor, sign(kDescriptor, "c", true)},
      {"another key", kDescriptor, sign(kDescriptor, "c", false, suite_other_key)},
      {"edited trusted comment", kDescriptor, test::base64(edited_comment)},
      {"changed byte", flipped, test::base64(sig_file)},
      {"added whitespace", kDescriptor + " ", test::base64(sig_file)},
      {"signature not base64", kDescriptor, sig_file},
      {"empty signature", kDescriptor, ""},
  };
  for (const auto& c : cases) {
    auto r = verify(c.data, c.sig);
    EXPECT_FALSE(r.ok()) << c.what;
    // Guards the error() call, which is meaningful only on a failed result.
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, "invalid-signature") << c.what;
    }
  }
}

TEST_F(MinisignVerify, CrlfLineEndsVerifyLikeLf) {
  std::string file = test::minisign_sign(*suite_key, suite_dir->path(), kDescriptor, "t");
  std::string crlf;
  // Puts a CR in front of each LF. The trusted comment is signed without its line end, so the CR
  // has to be stripped before the global signature is checked.
  for (char c : file) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(verify(kDescriptor, test::base64(crlf)).ok());
  // A key file with CRLF line ends reads too.
  std::string key_crlf;
  for (char c : suite_key->public_key_file) {
    if (c == '\n') key_crlf += '\r';
    key_crlf += c;
  }
  EXPECT_TRUE(verify_descriptor_signature(kDescriptor, sign(kDescriptor), test::base64(key_crlf)).ok());
}

TEST_F(MinisignVerify, SizeCapsComeFirst) {
  std::string at_cap(kMaxDescriptorBytes, 'x');
  EXPECT_TRUE(verify(at_cap, sign(at_cap)).ok());
  // One byte over the cap but correctly signed, so the size is the only reason to refuse it.
  std::string over = at_cap + "x";
  EXPECT_FALSE(verify(over, sign(over)).ok());

  // A signature padded with trailing blanks to exactly 4096 bytes is examined;
  // one byte more is refused before decoding.
  std::string sig = sign(kDescriptor);
  // Relies on the signature being shorter than the cap; otherwise the unsigned subtraction would
  // wrap to a huge length.
  std::string padded = sig + std::string(kMaxSignatureBytes - sig.size(), ' ');
  EXPECT_TRUE(verify(kDescriptor, padded).ok());
  EXPECT_FALSE(verify(kDescriptor, padded + " ").ok());
}

TEST_F(MinisignVerify, MalformedFilesAreRefused) {
  const std::string file = test::minisign_sign(*suite_key, suite_dir->path(), kDescriptor, "t");
  // Needs a text that ends in LF: if find returned npos, npos + 1 would set `pos` back to 0 and
  // the loop would never end.
  auto lines = [&] {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < file.size()) {
      auto lf = file.find('\n', pos);
      out.push_back(file.substr(pos, lf - pos));
      pos = lf + 1;
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 4u);
  auto join = [](std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p + "\n";
    return s;
  };
  std::string unknown_alg = lines[1];
  // Two base64 characters carry 12 bits, so the first byte stays 'E' and only the upper half of
  // the second changes: "ED" becomes "Et", which no reader accepts.
  unknown_alg.replace(0, 2, "RX");  // base64 of a tag other than "E?"
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"three lines", join({lines[0], lines[1], lines[2]})},
      {"missing prefix", join({lines[0], lines[1], lines[2].substr(17), lines[3]})},
      {"short signature line", join({lines[0], lines[1].substr(0, 96), lines[2], lines[3]})},
      {"blank after key line", join({lines[0], lines[1] + " ", lines[2], lines[3]})},
      {"unknown algorithm", join({lines[0], unknown_alg, lines[2], lines[3]})},
  };
  // Each file goes wrong in one place. Cutting 17 characters removes exactly "trusted comment: ",
  // and 96 base64 characters decode cleanly but to 72 bytes instead of 74.
  for (const auto& c : cases) {
    EXPECT_FALSE(verify(kDescriptor, test::base64(c.file)).ok()) << c.what;
  }
  // Lines after the fourth are ignored.
  EXPECT_TRUE(verify(kDescriptor, test::base64(file + "extra line\n")).ok());
}

TEST_F(MinisignVerify, PublicKeyIsReadByLines) {
  // Uses the reader directly so that the key bytes themselves can be compared, not just the
  // outcome of a verification.
  auto key = read_minisign_public_key(suite_key->public_key_file);
  ASSERT_TRUE(key.has_value());
  // A longer untrusted comment does not shift the key line.
  std::string longer = "untrusted comment: a much longer comment than minisign writes by default\n" +
                       suite_key->public_key_file.substr(suite_key->public_key_file.find('\n') + 1);
  auto key2 = read_minisign_public_key(longer);
  ASSERT_TRUE(key2.has_value());
  EXPECT_EQ(key->key, key2->key);
  EXPECT_TRUE(verify_descriptor_signature(kDescriptor, sign(kDescriptor), test::base64(longer)).ok());
  // The key is expected on the second line, so a comment alone is not enough.
  EXPECT_FALSE(read_minisign_public_key("untrusted comment: only one line\n").has_value());
  EXPECT_FALSE(verify_descriptor_signature(kDescriptor, sign(kDescriptor), "not base64!").ok());
}

}  // namespace
}  // namespace halvane::updater
