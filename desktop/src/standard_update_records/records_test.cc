/*
 * Checks which texts the strict descriptor and policy readers accept or refuse, and the exact text
 * the writers emit. Tables feed one text at a time to deserialize_descriptor: the accepted forms
 * must give the same Descriptor, and the refused ones must give an error. Many refused texts are a
 * single edit away from one good text, so a failing row points to one rule. The remaining tests
 * cover number limits, escapes, the wording of diagnostics and the compact output.
 */
#include "standard_update_records/records.h"

#include <gtest/gtest.h>

namespace halvane::updater {
namespace {

// Has the length of a SHA-256 digest in hex, but the reader does not insist on it:
// DescriptorValueEdges reads an empty sha256 successfully.
const std::string kSha(64, 'a');
// Must stay below kSha, since globals in one source file are initialised in order and this one
// reads kSha.
const std::string kGood =
    R"({"version":"0.2.0","protocolMajor":3,"url":"https://h/x","bytes":10,"sha256":")" + kSha + "\"}";

TEST(Records, DescriptorFormsThatRead) {
  const std::string sha = "\"" + kSha + "\"";
  // These are the four whitespace characters JSON allows; the case below puts them both before and
  // after the value.
  const char* ws = " \t\r\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"object", kGood},
      {"reordered with whitespace", std::string(ws) + "{ \"sha256\" :" + sha +
                                        ",\n\"bytes\":10,\t\"url\":\"https://h/x\",\r\"protocolMajor\":3,"
                                        "\"version\":\"0.2.0\"}" +
                                        ws},
      {"positional", "[\"0.2.0\",3,\"https://h/x\",10," + sha + "]"},
      {"escaped key letter",
       R"({"versio\u006e":"0.2.0","protocolMajor":3,"url":"https://h/x","bytes":10,"sha256":)" + sha + "}"},
      {"trailing newlines", kGood + "\n\n"},
  };
  // The initialisers follow the declaration order of the struct, which is also the element order
  // of the positional form.
  Descriptor expected{"0.2.0", 3, "https://h/x", 10, kSha};
  for (const auto& c : cases) {
    auto d = deserialize_descriptor(c.text);
    // ASSERT rather than EXPECT, because the next check calls value(), which needs a successful
    // result.
    ASSERT_TRUE(d.ok()) << c.what << ": " << d.error().message;
    EXPECT_EQ(d.value(), expected) << c.what;
  }
}

TEST(Records, DescriptorFormsThatFail) {
  // Swaps one value in kGood and leaves the rest alone. The 3 skips the two quotes and the colon
  // around the key, so with("bytes", "[10]") turns "bytes":10 into "bytes":[10]. The key must be
  // one that kGood holds.
  auto with = [](const std::string& key, const std::string& value) {
    std::string t = kGood;
    auto at = t.find("\"" + key + "\":");
    auto start = at + key.size() + 3;
    auto end = t.find_first_of(",}", start);
    // A quoted value could itself hold a comma or a brace, so its end is found from the closing
    // quote; start + 1 steps over the opening one.
    if (key == "version" || key == "url" || key == "sha256") end = t.find('"', start + 1) + 1;
    return t.substr(0, start) + value + t.substr(end);
  };
  // The number rows sit just past the field limits: 4294967296 is 2^32 and 18446744073709551616 is
  // 2^64. In the capitalised row, replace(2, 7) hits the seven letters of the first key, right
  // after the brace and the quote.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"whitespace only", " \n"},
      {"byte-order mark", "\xEF\xBB\xBF" + kGood},
      {"string value", "\"x\""},
      {"null value", "null"},
      {"sixth key", kGood.substr(0, kGood.size() - 1) + ",\"extra\":1}"},
      {"duplicate with equal value", kGood.substr(0, kGood.size() - 1) + ",\"version\":\"0.2.0\"}"},
      {"missing sha256", R"({"version":"0.2.0","protocolMajor":3,"url":"https://h/x","bytes":10})"},
      {"capitalised key", with("version", "\"0.2.0\"").replace(2, 7, "Version")},
      {"trailing comma", kGood.substr(0, kGood.size() - 1) + ",}"},
      {"second value", kGood + "{}"},
      {"trailing character", kGood + " x"},
      {"four elements", "[\"0.2.0\",3,\"https://h/x\",10]"},
      {"six elements", "[\"0.2.0\",3,\"https://h/x\",10,\"" + kSha + "\",1]"},
      {"array trailing comma", "[\"0.2.0\",3,\"https://h/x\",10,\"" + kSha + "\",]"},
      {"protocolMajor above u32", with("protocolMajor", "4294967296")},
      {"protocolMajor negative", with("protocolMajor", "-1")},
      {"protocolMajor minus zero", with("protocolMajor", "-0")},
      {"protocolMajor fraction", with("protocolMajor", "3.0")},
      {"protocolMajor exponent", with("protocolMajor", "3e0")},
      {"protocolMajor string", with("protocolMajor", "\"3\"")},
      {"protocolMajor null", with("protocolMajor", "null")},
      {"protocolMajor leading zero", with("protocolMajor", "03")},
      {"bytes above u64", with("bytes", "18446744073709551616")},
      {"bytes nested", with("bytes", "[10]")},
      {"version number", with("version", "1")},
      {"raw tab in string", with("url", "\"a\tb\"")},
      {"raw LF in string", with("url", "\"a\nb\"")},
      {"unknown escape", with("url", "\"a\\qb\"")},
      {"lone surrogate", with("url", "\"\\ud800\"")},
      {"invalid UTF-8", with("url", "\"\xC3\x28\"")},
  };
  for (const auto& c : cases) {
    // EXPECT lets the loop go on, so one run reports each row that was wrongly accepted.
    EXPECT_FALSE(deserialize_descriptor(c.text).ok()) << c.what << ": " << c.text;
  }
}

TEST(Records, DescriptorValueEdges) {
  // Both numbers are the largest their fields can hold, and empty strings are read without
  // complaint. In the raw literal \t is a JSON escape of two characters, not a tab byte.
  auto d = deserialize_descriptor(
      R"({"version":"","protocolMajor":4294967295,"url":"a\tb","bytes":18446744073709551615,"sha256":""})");
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d.value().protocol_major, 4294967295u);
  EXPECT_EQ(d.value().bytes, 18446744073709551615u);
  auto escaped =
      deserialize_descriptor(R"({"version":"x","protocolMajor":0,"url":"a\tb\n\u00e9","bytes":0,"sha256":""})");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped.value().url, "a\tb\n\xC3\xA9");
}

TEST(Records, DiagnosticsNameTheRecord) {
  auto missing = deserialize_descriptor(R"({"version":"0.2.0"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("struct Descriptor"), std::string::npos);
  EXPECT_NE(missing.error().message.find("protocolMajor"), std::string::npos);  // first missing in declared order
  // Keys are matched with case, so Version is unknown and the message lists the accepted keys in
  // declared order.
  auto unknown = deserialize_descriptor(R"({"Version":"0.2.0"})");
  EXPECT_NE(unknown.error().message.find("`version`, `protocolMajor`, `url`, `bytes`, `sha256`"), std::string::npos);
  // Two of three elements are given, and the message has to name the expected number.
  auto arr = deserialize_policy(R"(["https://h","k"])");
  EXPECT_NE(arr.error().message.find("struct Policy with 3 elements"), std::string::npos);
}

TEST(Records, PolicyForms) {
  auto positional = deserialize_policy(R"(["https://h","key",26214400])");
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(positional.value().origin, "https://h");
  EXPECT_EQ(positional.value().max_installer_bytes, 26214400u);
  for (const char* bad : {R"({"origin":"a","publicKey":"k","maxInstallerBytes":1,"x":1})",
                          R"({"origin":"a","publicKey":"k","maxInstallerBytes":-1})",
                          R"({"origin":"a","publicKey":"k","maxInstallerBytes":1.5})",
                          R"({"origin":"a","publicKey":"k","maxInstallerBytes":"1"})"}) {
    EXPECT_FALSE(deserialize_policy(bad).ok()) << bad;
  }
}

TEST(Records, WritersAreCompactInFixedOrder) {
  // The keys come in reverse, so the order checked below can only be the writer's own. The quotes
  // in the url are unescaped on reading and must be escaped again on writing.
  auto d = deserialize_descriptor(
      R"({"sha256":"ab","bytes":7,"url":"https://h/\"q\"","protocolMajor":3,"version":"0.2.0"})");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(descriptor_to_json(d.value()),
            R"({"version":"0.2.0","protocolMajor":3,"url":"https://h/\"q\"","bytes":7,"sha256":"ab"})");
  // percent is a std::uint8_t, which C++ text output tends to treat as a character: 100 has to
  // come out as digits and not as the letter d.
  EXPECT_EQ(progress_to_json(UpdateProgress{100}), R"({"percent":100})");
  EXPECT_EQ(progress_to_json(UpdateProgress{7}), R"({"percent":7})");
}

}  // namespace
}  // namespace halvane::updater
