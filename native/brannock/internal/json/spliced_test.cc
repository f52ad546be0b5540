#include "json/spliced.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brannock::json {
namespace {

std::vector<std::string> texts(const Spliced& s) {
  std::vector<std::string> out;
  for (std::string_view piece : s.pieces()) out.emplace_back(piece);
  return out;
}

TEST(Spliced, RunsOfTheKeptTextAreReferredToAndJoinWhereTheBytesBetweenAgree) {
  const auto source = std::make_shared<const std::string>(R"({"a":[{"x":1},{"y":2},{"z":3}],"b":{"k":{"v":4}}})");
  const std::string_view text = *source;
  const auto at = [&](std::string_view part) { return text.substr(text.find(part), part.size()); };
  Spliced s;
  s.keep(source);
  s.text() += "{\"a\":[";
  s.append(at(R"({"x":1})"));
  s.text() += ',';
  s.append(at(R"({"y":2})"));
  s.text() += ',';
  s.append(at(R"({"z":3})"));
  s.text() += R"(],"b":{"k":)";
  s.append(at(R"({"v":4})"));
  s.text() += "}}";
  // One run from the first record to the last kept one: what was written
  // between them is what the kept text holds there.
  EXPECT_EQ(texts(s), (std::vector<std::string>{"{\"a\":[", R"({"x":1},{"y":2},{"z":3}],"b":{"k":{"v":4})", "}}"}));
  const std::vector<std::string_view> pieces = s.pieces();
  EXPECT_EQ(pieces[1].data(), text.data() + text.find(R"({"x":1})"));  // not a copy
  EXPECT_EQ(s.joined(), text);
  EXPECT_EQ(s.size(), text.size());
}

TEST(Spliced, OtherBytesBetweenRunsOrOutsideTheKeptTextStayWritten) {
  const auto source = std::make_shared<const std::string>("[1,2,3]");
  const std::string_view text = *source;
  Spliced s;
  s.keep(source);
  s.text() += '[';
  s.append(text.substr(1, 1));  // 1
  s.text() += ", ";             // not the kept ","
  s.append(text.substr(3, 1));  // 2
  s.text() += ',';
  s.append(text.substr(1, 1));  // 1 again: behind the last run
  const std::string elsewhere = "9";
  s.text() += ',';
  s.append(elsewhere);  // not in the kept text: copied
  s.append("");
  s.text() += ']';
  EXPECT_EQ(texts(s), (std::vector<std::string>{"[", "1", ", ", "2", ",", "1", ",9]"}));
  EXPECT_EQ(s.joined(), "[1, 2,1,9]");

  Spliced none;  // nothing kept: every byte is written
  none.append(text);
  EXPECT_EQ(texts(none), (std::vector<std::string>{"[1,2,3]"}));
  EXPECT_EQ(texts(Spliced()), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace brannock::json
