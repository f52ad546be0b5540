/*
 * Pins the exact error texts of the argument readers and the limits of the values they accept.
 * Each case builds a small JSON object, reads one key through CommandArgs and compares either the
 * value or the whole message, so a change in wording fails here.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

namespace halvane::shell {
namespace {

using nlohmann::json;

TEST(CommandArgs, MissingKeyText) {
  json args = json::object();
  CommandArgs a("open_external_url", args);
  auto r = a.text("url");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "invalid args `url` for command `open_external_url`: command open_external_url missing required key url");
}

TEST(CommandArgs, TypeErrors) {
  struct Case {
    json value;
    const char* reason;
  } cases[] = {
      {5, "invalid type: integer `5`, expected a string"},
      {1.5, "invalid type: floating point `1.5`, expected a string"},
      {true, "invalid type: boolean `true`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
      {json::array(), "invalid type: sequence, expected a string"},
      {json::object(), "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    // The arguments need a name of their own because CommandArgs only refers to them; the
    // temporary reader is gone after this statement, but the Result holds its own text.
    json args = {{"url", c.value}};
    auto r = CommandArgs("open_update_url", args).text("url");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, std::string("invalid args `url` for command `open_update_url`: ") + c.reason);
  }
}

TEST(CommandArgs, Unsigned32Range) {
  auto read = [](json v) {
    json args = {{"protocolMajor", v}};
    return CommandArgs("prepare_standard_update", args).u32("protocolMajor");
  };
  // A plain int is stored as a signed JSON number and 4294967295u as an unsigned one, so these two
  // lines cover both range checks as well as both ends of the range.
  EXPECT_EQ(read(0).value(), 0u);
  EXPECT_EQ(read(4294967295u).value(), 4294967295u);
  const std::string prefix = "invalid args `protocolMajor` for command `prepare_standard_update`: ";
  EXPECT_EQ(read(4294967296u).error().message, prefix + "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read(-1).error().message, prefix + "invalid value: integer `-1`, expected u32");
  // A whole number in floating point form is still refused, as a wrong type and not as a value out
  // of range.
  EXPECT_EQ(read(3.0).error().message, prefix + "invalid type: floating point `3.0`, expected u32");
  EXPECT_EQ(read("3").error().message, prefix + "invalid type: string \"3\", expected u32");
}

TEST(CommandArgs, AnyAndChannel) {
  // The doubled braces make a nested object with one key; a single pair would become an array of
  // two elements.
  json args = {{"request", "just text"}, {"progress", {{"__halvaneChannel", 7}}}, {"bad", {{"id", 7}}}};
  CommandArgs a("prepare_standard_update", args);
  EXPECT_EQ(a.any("request").value(), "just text");
  EXPECT_EQ(a.channel("progress").value().id, 7u);
  EXPECT_FALSE(a.channel("bad"));
  // Arguments that are not an object hold no keys.
  json not_object = json::array();
  EXPECT_FALSE(CommandArgs("local_core_request", not_object).any("request"));
}

}  // namespace
}  // namespace halvane::shell
