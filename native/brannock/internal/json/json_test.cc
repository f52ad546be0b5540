/*
 * Tests the reader, the typed lookups and the writer with fixed cases, then compares them with
 * nlohmann-json on generated data. The fixed tables pin rules that are specific to this code, such
 * as repairing bad Unicode, taking the last matching member and escaping HTML characters. The
 * random tests use constant seeds, so a failure repeats on the next run. For these comparisons
 * to_oracle converts our tree into the other library's type, and random_json supplies documents.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

namespace brannock::json {
namespace {

// Only the verdict is compared. The one long valid text gathers white space on every side, the
// number forms and all literals.
TEST(JsonRead, AcceptsValidAndRejectsInvalidText) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},        {" {\"a\" : [1, -0, 0.5, 1e3, 1E-3, true, false, null, \"x\"]} \r\n\t", true},
      {"null", true},      {"-0", true},
      {"[[[[]]]]", true},  {"", false},
      {"   ", false},      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
      {"{} x", false},                                 // trailing text
      {"{}{}", false},     {"{\"a\":1,}", false},
      {"[1,]", false},     {"{'a':1}", false},
      {"01", false},       {"1.", false},
      {".5", false},       {"+1", false},
      {"1e", false},       {"-", false},
      {"NaN", false},      {"tru", false},
      {"\"a\tb\"", false},  // raw control character in a string
      {"\"\\x\"", false},  {"\"\\u12\"", false},
      {"\"abc", false},    {"{\"a\" 1}", false},
      {"\f{}", false},  // form feed is not JSON white space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text).ok(), c.ok) << c.text;
  }
}

TEST(JsonRead, FailureNamesTheOffset) {
  auto r = parse("{\"a\":1,}");
  ASSERT_FALSE(r.ok());
  // Offsets start at zero: in {"a":1,} the comma is byte 6 and the brace that stands where a name
  // was expected is byte 7.
  EXPECT_NE(r.error().message.find("byte 7"), std::string::npos) << r.error().message;
}

TEST(JsonRead, DecodesEscapesAndRepairsBadUnicode) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The joined pair gives U+1F600: 0x10000 + 0x3D * 0x400 + 0x200. Bad bytes are replaced one by
  // one, so the two bytes of an overlong form become two U+FFFD. Some literals are split after a
  // hex escape because a following letter such as b would be read as another hex digit.
  const Case cases[] = {
      {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
      {R"("\u00e9\u4e2D")", "\xC3\xA9\xE4\xB8\xAD"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a joined pair
      {R"("\ud83d")", "\xEF\xBF\xBD"},            // lone high half
      {R"("\ude00x")", "\xEF\xBF\xBDx"},          // lone low half
      {R"("\ud83d\u0041")",
       "\xEF\xBF\xBD"
       "A"},                                                        // high half then a plain escape
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // second high half pairs on
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},                                                         // invalid byte
      {"\"\xC3\"", "\xEF\xBF\xBD"},                                  // truncated sequence
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate, byte by byte
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
      {R"("\u0000")", std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->as_string(), c.want) << c.text;
  }
}

TEST(JsonRead, LenientLookupTakesTheLastMatchIgnoringCase) {
  auto v = parse(R"({"Command":"a","x":1,"COMMAND":"b","command_":"c"})");
  ASSERT_TRUE(v.ok());
  ASSERT_NE(v->find("command"), nullptr);
  // Three names start with "command" in some case, but "command_" is longer and does not match, so
  // the second one is the last match.
  EXPECT_EQ(v->find("command")->as_string(), "b");
  EXPECT_EQ(v->find("nothing"), nullptr);
  // An exact match earlier does not beat a later folded one.
  auto w = parse(R"({"kind":"exact","KIND":"later"})");
  EXPECT_EQ(w->find("kind")->as_string(), "later");
  // Simple case folding maps U+212A KELVIN SIGN to k and U+017F LONG S to s.
  auto k = parse(
      "{\"\xE2\x84\xAAind\":\"kelvin\",\"ba\xC5\xBF"
      "elineKey\":\"long-s\"}");
  // The Kelvin sign takes three bytes and the long s two, so these names match keys that are
  // shorter than they are.
  EXPECT_EQ(k->find("kind")->as_string(), "kelvin");
  EXPECT_EQ(k->find("baselineKey")->as_string(), "long-s");
  // "-" and "_" are characters like any other.
  EXPECT_FALSE(key_matches("map_id", "mapId"));
  EXPECT_FALSE(key_matches("mapid ", "mapId"));
  EXPECT_TRUE(key_matches("MAPID", "mapId"));
}

TEST(JsonRead, TypedMembersAreStrict) {
  auto v = parse(R"({"s":"x","n":5,"big":9223372036854775807,"over":9223372036854775808,
                     "neg":-9223372036854775808,"f":1.0,"e":1e3,"q":"5","a":["x","y"],"bad":["x",1],
                     "o":{},"nul":null})");
  // Parsing succeeds although "over" is one above the signed 64-bit maximum: the reader keeps the
  // literal, and only the typed read below refuses it.
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*string_member(*v, "s"), "x");
  EXPECT_EQ(*string_member(*v, "missing"), "");
  EXPECT_EQ(*string_member(*v, "nul"), "");
  EXPECT_FALSE(string_member(*v, "n").ok());
  EXPECT_EQ(*int64_member(*v, "n"), 5);
  EXPECT_EQ(*int64_member(*v, "big"), INT64_MAX);
  EXPECT_EQ(*int64_member(*v, "neg"), INT64_MIN);
  EXPECT_EQ(*int64_member(*v, "nul"), 0);
  // Each entry fails for its own reason: out of range, a fraction, an exponent, a string holding
  // digits, and an array.
  for (const char* bad : {"over", "f", "e", "q", "a"}) EXPECT_FALSE(int64_member(*v, bad).ok()) << bad;
  EXPECT_EQ(string_array_member(*v, "a")->size(), 2u);
  EXPECT_FALSE(string_array_member(*v, "bad").ok());
  EXPECT_FALSE(string_array_member(*v, "s").ok());
  // The star unwraps the Result, leaving a pointer that is null only for an absent or null member.
  EXPECT_NE(*object_member(*v, "o"), nullptr);
  EXPECT_EQ(*object_member(*v, "nul"), nullptr);
  EXPECT_FALSE(object_member(*v, "a").ok());
  auto err = int64_member(*v, "q");
  EXPECT_NE(err.error().message.find("\"q\""), std::string::npos) << err.error().message;
}

TEST(JsonRead, DeepNestingFailsInsteadOfCrashing) {
  // Reading recurses once per level, so without a depth limit this input could exhaust the stack.
  // The limit is pinned from both sides: 1000 nested arrays pass and 1001 fail.
  std::string deep(200000, '[');
  EXPECT_FALSE(parse(deep).ok());
  std::string ok_depth = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_FALSE(parse(std::string(1001, '[') + std::string(1001, ']')).ok());
  EXPECT_TRUE(parse(ok_depth).ok());
}

TEST(JsonRead, PrefixReadIgnoresWhatFollows) {
  auto v = parse_prefix(" {\"gamesRootDir\":\"D:\\\\G\"} trailing garbage {");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->find("gamesRootDir")->as_string(), "D:\\G");
  // Ignoring what follows does not excuse an incomplete value.
  EXPECT_FALSE(parse_prefix("{\"a\":").ok());  // cut off
}

TEST(JsonWrite, EscapesAsTheRepliesRequire) {
  struct Case {
    std::string in;
    std::string want;
  };
  // DEL and the slash pass through unescaped, as does valid multi-byte text. The input that starts
  // with a NUL needs an explicit length, or the string would be empty.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"a\xFF"
       "b\xC3",
       R"("a\ufffdb\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xC3\xA9\xF0\x9F\x98\x80/\x7f", "\"\xC3\xA9\xF0\x9F\x98\x80/\x7f\""},
  };
  for (const Case& c : cases) {
    std::string out;
    write_string(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonWrite, NumberForms) {
  struct Case {
    double in;
    const char* want;
  };
  // The neighbours 1e-6 and 1e-7, and 1e20 and 1e21, sit on the two sides of the switch between
  // plain and exponent form. 5e-324 is the smallest positive double, and -0.0 must keep its sign.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {65.5, "65.5"},
      {0.1, "0.1"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {-2.5e300, "-2.5e+300"},
      {5e-324, "5e-324"},
      {-123.456, "-123.456"},
      {0.000123, "0.000123"},
      {1e20, "100000000000000000000"},
      {180, "180"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_double(c.in), c.want);
  EXPECT_EQ(write(Value(std::int64_t{-42})), "-42");
  // The most negative integer has no positive counterpart, so this catches writing it by negating
  // first.
  EXPECT_EQ(write(Value(INT64_MIN)), "-9223372036854775808");
}

TEST(JsonWrite, RecordsKeepOrderAndTablesSortByBytes) {
  Value record = Value::object();
  record.set("z", 1).set("a", 2);
  EXPECT_EQ(write(record), R"({"z":1,"a":2})");
  Value table = Value::table();
  // The second "b" replaces the first instead of adding a member. By bytes B (0x42) precedes a
  // (0x61) and b (0x62), and the accented letter starts with 0xC3, so it comes last.
  table.set("b", 1).set("\xC3\xA9", 2).set("B", 3).set("a", 4).set("b", 5);
  EXPECT_EQ(write(table), "{\"B\":3,\"a\":4,\"b\":5,\"\xC3\xA9\":2}");
  EXPECT_EQ(write(Value::array()), "[]");
  EXPECT_EQ(write(Value::object()), "{}");
}

// --- nlohmann-json as an independent oracle ---------------------------------

nlohmann::json to_oracle(const Value& v) {
  // Builds the oracle's value for the same tree, so the comparison is made on content and not on
  // text.
  switch (v.kind()) {
    case Value::Kind::kNull:
      return nullptr;
    case Value::Kind::kBool:
      return v.as_bool();
    case Value::Kind::kNumber:
      // The integer form is tried first because a double cannot hold every 64-bit value exactly.
      if (auto i = v.as_int64()) return *i;
      // Needs a number within the double range, which random_json ensures by producing finite
      // doubles only.
      return *v.as_double();
    case Value::Kind::kString:
      return v.as_string();
    case Value::Kind::kArray: {
      nlohmann::json a = nlohmann::json::array();
      for (const Value& item : v.as_array()) a.push_back(to_oracle(item));
      return a;
    }
    case Value::Kind::kObject: {
      nlohmann::json o = nlohmann::json::object();
      for (const Member& m : v.members()) o[m.first] = to_oracle(m.second);  // later duplicate wins
      return o;
    }
    case Value::Kind::kEncoded:
      return nlohmann::json::parse(v.as_string());
  }
  return nullptr;
}

nlohmann::json random_json(std::mt19937_64& rng, int depth) {
  // Kinds 5 and 6 are the containers. Below depth 5 they can be drawn; from there on only scalars
  // are, which bounds the recursion.
  std::uniform_int_distribution<int> kind(0, depth > 4 ? 4 : 6);
  auto random_string = [&] {
    // The pieces mix plain text with characters that need escaping and whole UTF-8 sequences.
    // Joining them cannot produce invalid UTF-8, which the oracle would refuse to dump.
    static const char* pieces[] = {"a",
                                   "Z",
                                   " ",
                                   "\"",
                                   "\\",
                                   "/",
                                   "\n",
                                   "\t",
                                   "\x01",
                                   "<",
                                   "&",
                                   "\xC3\xA9",
                                   "\xE2\x80\xA8",
                                   "\xF0\x9F\x98\x80",
                                   "\xE4\xB8\xAD",
                                   "0"};
    std::string s;
    int n = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int i = 0; i < n; ++i) s += pieces[std::uniform_int_distribution<int>(0, 15)(rng)];
    return s;
  };
  switch (kind(rng)) {
    case 0:
      return nullptr;
    case 1:
      return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    case 2:
      // Uses all 64 bits, so negative and very large integers are as likely as the bits make them.
      return static_cast<std::int64_t>(rng());
    case 3: {
      double d;
      // Random bits reach every exponent, including subnormals. Infinities and NaNs are drawn
      // again, since JSON cannot express them.
      do {
        std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
      } while (!std::isfinite(d));
      return d;
    }
    case 4:
      return random_string();
    case 5: {
      nlohmann::json a = nlohmann::json::array();
      int n = std::uniform_int_distribution<int>(0, 5)(rng);
      for (int i = 0; i < n; ++i) a.push_back(random_json(rng, depth + 1));
      return a;
    }
    default: {
      nlohmann::json o = nlohmann::json::object();
      int n = std::uniform_int_distribution<int>(0, 5)(rng);
      // Two equal random names share one entry, so the object may end up with fewer than n members
      // but never with duplicates.
      for (int i = 0; i < n; ++i) o[random_string()] = random_json(rng, depth + 1);
      return o;
    }
  }
}

TEST(JsonOracle, ReadsWhatNlohmannWritesAndWritesWhatItReads) {
  std::mt19937_64 rng(20240501);
  for (int i = 0; i < 3000; ++i) {
    nlohmann::json original = random_json(rng, 0);
    // Even rounds use the compact form and odd ones an indent of 2, so the reader also meets white
    // space between tokens.
    std::string text = original.dump(i % 2 == 0 ? -1 : 2);
    auto ours = parse(text);
    ASSERT_TRUE(ours.ok()) << text << ": " << ours.error().message;
    EXPECT_EQ(to_oracle(*ours), original) << text;
    // Our compact form reads back the same in the oracle.
    std::string written = write(*ours);
    EXPECT_EQ(nlohmann::json::parse(written), original) << written;
    // Line breaks inside strings are escaped, so a raw one could only come from the layout.
    EXPECT_EQ(written.find('\n'), std::string::npos);
  }
}

TEST(JsonOracle, ShortestDoublesReadBackExactly) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double d;
    std::uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    std::string text = format_double(d);
    // Equality after reading back shows that the shortest digits are still enough to identify the
    // double.
    EXPECT_EQ(nlohmann::json::parse(text).get<double>(), d) << text;
    // Never longer than the oracle's own shortest form needs.
    std::string theirs = nlohmann::json(d).dump();
    // Counts the digits before the exponent only: 1.5e-10 counts as two.
    auto digits = [](const std::string& s) {
      std::size_t n = 0;
      for (char c : s.substr(0, s.find_first_of("eE"))) n += (c >= '0' && c <= '9') ? 1 : 0;
      return n;
    };
    // Plain form is left out because it pads with zeros: 1e20 prints 21 digits although one is
    // significant.
    if (text.find('e') != std::string::npos) {
      EXPECT_LE(digits(text), digits(theirs)) << text << " " << theirs;
    }
  }
}

bool has_overflowing_number(const Value& v) {
  if (v.is_number()) return !v.as_double().has_value();
  // No kind test is needed: the item and member lists are empty for kinds that do not use them.
  for (const Value& item : v.as_array()) {
    if (has_overflowing_number(item)) return true;
  }
  for (const Member& m : v.members()) {
    if (has_overflowing_number(m.second)) return true;
  }
  return false;
}

// Random bytes biased toward JSON punctuation: no input may crash the reader,
// and on ASCII text our verdict must equal the oracle's.
TEST(JsonFuzz, RandomInputNeverCrashesAndAgreesWithOracleOnAscii) {
  std::mt19937_64 rng(1234);
  static const char kAlphabet[] = "{}[]\":,\\ \t\n0123456789-+.eEtruefalsn\x01uXa";
  for (int i = 0; i < 200000; ++i) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(0, 24)(rng);
    std::string input;
    // About three in four inputs are ASCII. The others take arbitrary bytes and test only for
    // crashes, since the two readers treat invalid UTF-8 differently.
    bool ascii = rng() % 4 != 0;
    for (std::size_t k = 0; k < n; ++k) {
      // Subtracting one leaves out the literal's terminating NUL.
      if (ascii) input += kAlphabet[rng() % (sizeof kAlphabet - 1)];
      else input += static_cast<char>(rng() & 0xFF);
    }
    auto ours = parse(input);
    // The oracle refuses numbers beyond the double range; to us they are
    // valid text that only fails when read as a number.
    if (ascii && !(ours.ok() && has_overflowing_number(*ours))) {
      bool theirs = nlohmann::json::accept(input);
      ASSERT_EQ(ours.ok(), theirs) << "input: " << input;
    }
    // Whatever was accepted must also be writable, including numbers too large for a double, whose
    // literal is copied unchanged.
    if (ours.ok()) (void)write(*ours);
  }
}

}  // namespace
}  // namespace brannock::json
