/*
 * Checks how log lines, notification JSON and identifiers are read, mostly through tables of
 * inputs and expected answers, refused inputs included. The header and mode cases pass single
 * strings, the record tests collect what header_records appends to a vector, and the task cases
 * hand whole JSON objects to task_event_from_json. The mode and profile length limits are tried on
 * both sides of the edge. Derived keys are compared with sha256_hex, which is itself held to a
 * known digest.
 */
#include "logs/record_parser.h"

#include <gtest/gtest.h>

namespace brannock::logs {
namespace {

const Instant kAt{1'714'579'200, 0};  // 2024-05-01T16:00:00Z

// The timestamp needs three fraction digits and may carry a zone offset. The first bar after it
// splits the line, so later bars stay in the message: "a|b" comes back whole.
TEST(RecordParserTest, HeaderLines) {
  struct Case {
    std::string line;
    bool header;
    const char* timestamp;
    const char* message;
  } cases[] = {
      {"2024-05-01 18:00:00.000|msg", true, "2024-05-01 18:00:00.000", "msg"},
      {"2024-05-01 18:00:00.000 +02:00|a|b", true, "2024-05-01 18:00:00.000 +02:00", "a|b"},
      {"2024-05-01 18:00:00.000|", true, "2024-05-01 18:00:00.000", ""},
      {"2024-05-01 18:00:00.00|two fraction digits", false, "", ""},
      {"2024-05-01 18:00:00.000 msg", false, "", ""},
      {" 2024-05-01 18:00:00.000|leading blank", false, "", ""},
      // A stray invalid byte in the message must not demote the line.
      {"2024-05-01 18:00:00.000|\xff\xfe Session mode: PVE", true, "2024-05-01 18:00:00.000",
       "\xff\xfe Session mode: PVE"},
      {"2024-05-01 18:00:00.000|lone\rCR", true, "2024-05-01 18:00:00.000", "lone\rCR"},
  };
  for (const Case& c : cases) {
    const std::optional<HeaderLine> h = match_header_line(c.line);
    ASSERT_EQ(h.has_value(), c.header) << c.line;
    if (h) {
      EXPECT_EQ(h->timestamp, c.timestamp);
      EXPECT_EQ(h->message, c.message);
    }
  }
}

// Case, surrounding blanks and quotes do not change the answer. An empty value and an unrecognised
// word both give "unknown" rather than a failure.
TEST(RecordParserTest, ModeNormalisation) {
  struct Case {
    const char* in;
    const char* mode;
  } cases[] = {{"PvE", "pve"},
               {"Regular", "pvp"},
               {"PVP", "pvp"},
               {"\"pvp\"", "pvp"},
               {"PvP-Season", "pvp-season"},
               {"Seasonal", "pvp-season"},
               {" szn ", "pvp-season"},
               {"", "unknown"},
               {"arena", "unknown"}};
  for (const Case& c : cases) EXPECT_EQ(normalize_logs_mode(c.in), c.mode) << c.in;
}

// Runs one message with a fixed time and sequence number 7, so a test can tell that the sequence
// was carried into the record.
std::vector<RawLogRecord> records_of(std::string_view family, std::string_view message) {
  std::vector<RawLogRecord> out;
  header_records(family, message, kAt, 7, out);
  return out;
}

TEST(RecordParserTest, ApplicationLinesYieldModeAndProfile) {
  auto r = records_of("application", "x|Session mode: PVE|Location");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, RecordKind::kMode);
  EXPECT_EQ(r[0].value, "pve");
  EXPECT_EQ(r[0].sequence, 7);
  // A marker with nothing after it gives no record, nor does a value of 81 characters. One of 80
  // still gives a record, with the mode "unknown" because the word is no mode.
  EXPECT_TRUE(records_of("application", "Session mode:").empty());
  EXPECT_TRUE(records_of("application", "Session mode: " + std::string(81, 'a')).empty());
  EXPECT_EQ(records_of("application", "Session mode: " + std::string(80, 'a'))[0].value, "unknown");

  // One message may yield two records, the mode first. The blank before the colon after ProfileId
  // is accepted, and the id ends at the next blank, so AccountId is not part of it.
  r = records_of("application", "Session mode: pvp SELECTEDPROFILE ProfileId : abc123 AccountId:9");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].kind, RecordKind::kMode);
  EXPECT_EQ(r[1].kind, RecordKind::kProfile);
  EXPECT_EQ(r[1].value, sha256_hex("abc123").substr(0, 24));
  // The label shows an ellipsis, spelt as its UTF-8 bytes, and the last four characters of the id.
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
  // "c123" would be read as part of it.
  EXPECT_EQ(r[1].label,
            "Profile \xE2\x80\xA6"
            "c123");
  // An id shorter than four characters is shown whole after the ellipsis.
  EXPECT_EQ(records_of("application", "PrepareSelectedProfileLocally ProfileId:abc")[0].label,
            "Profile \xE2\x80\xA6"
            "abc");
  // A profile id may have 160 characters; with 161 the record is dropped, not shortened.
  EXPECT_TRUE(records_of("application", "SelectedProfile ProfileId:" + std::string(161, 'f')).empty());
  EXPECT_EQ(records_of("application", "SelectedProfile ProfileId:" + std::string(160, 'f')).size(), 1u);
  // Mode and profile lines mean nothing in the other families.
  EXPECT_TRUE(records_of("backend", "Session mode: PVE SelectedProfile ProfileId:abc").empty());
}

TEST(RecordParserTest, GenerationAndNotificationMarkers) {
  const Instant at{1'714'579'200, 123'000'000};
  std::vector<RawLogRecord> out;
  const std::string message = "POST /client/game/profile/create Got notification | ChatMessageReceived";
  header_records("backend", message, at, 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, RecordKind::kGeneration);
  // The value is the instant in milliseconds: 1714579200 seconds times 1000, plus 123 from the
  // 123,000,000 nanoseconds.
  EXPECT_EQ(out[0].value, "generation-1714579200123");
  EXPECT_TRUE(starts_notification("backend", message));
  EXPECT_TRUE(starts_notification("push-notifications", message));
  EXPECT_FALSE(starts_notification("application", message));
  // The marker is matched with its case, so a small "got" does not start a notification.
  EXPECT_FALSE(starts_notification("backend", "got notification | ChatMessageReceived"));
  out.clear();
  header_records("push-notifications", message, at, 1, out);
  EXPECT_TRUE(out.empty());
}

// Covers both edges of the plain form: 0.0001 stays plain while 1e-5 turns to an exponent, and
// 123456 stays plain while 1234567 does not. Exponents have at least two digits.
TEST(RecordParserTest, ShortestNumberForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{42, "42"},      {0.5, "0.5"},       {123456, "123456"}, {1234567, "1.234567e+06"},
               {1e-5, "1e-05"}, {0.0001, "0.0001"}, {10.0, "10"},       {-2.5, "-2.5"},
               {1e21, "1e+21"}, {1e100, "1e+100"},  {0.1, "0.1"}};
  for (const Case& c : cases) EXPECT_EQ(shortest_g_format(c.v), c.text) << c.v;
}

// A bad event id does not cost the record: an object or 161 bytes gives an empty id, and a null
// eventId falls back to event_id. Only the first word of templateId counts, and it must have
// exactly 24 characters.
TEST(RecordParserTest, TaskNotifications) {
  const std::string id = "59674cd986f7744ab26e32f2";
  struct Case {
    std::string json;
    bool valid;
    const char* status;
    const char* event_id;
  } cases[] = {
      {R"({"eventId":"abc","message":{"type":10,"templateId":")" + id + R"(","text":"x"}})", true, "started", "abc"},
      {R"({"message":{"type":"12","templateId":")" + id + R"(","successMessageText":"ok"}})", true, "finished", ""},
      {R"({"message":{"type":10.0,"templateId":")" + id + R"(","description":"d"}})", true, "started", ""},
      {R"({"EVENTID":1234567,"Message":{"TYPE":10,"templateid":")" + id + R"(","text":"t"}})", true, "started",
       "1.234567e+06"},
      {R"({"eventId":null,"event_id":5,"message":{"type":12,"templateId":")" + id + R"(","text":"t"}})", true,
       "finished", "5"},
      {R"({"eventId":" 77 ","message":{"type":10,"templateId":"5967530A86F77462BA22226B more words","text":"t"}})",
       true, "started", "77"},
      {R"({"eventId":{"a":1},"message":{"type":10,"templateId":")" + id + R"(","text":"t"}})", true, "started", ""},
      {R"({"eventId":")" + std::string(161, 'e') + R"(","message":{"type":10,"templateId":")" + id +
           R"(","text":"t"}})",
       true, "started", ""},
      // No record: blank texts, wrong type, bad ids, wrong field types, broken JSON.
      {R"({"message":{"type":10,"templateId":")" + id + R"(","description":" ","text":"\t"}})", false, "", ""},
      {R"({"message":{"type":12,"templateId":")" + id + R"(","description":"only for starts"}})", false, "", ""},
      {R"({"message":{"type":11,"templateId":")" + id + R"(","text":"t"}})", false, "", ""},
      {R"({"message":{"type":true,"templateId":")" + id + R"(","text":"t"}})", false, "", ""},
      {R"({"message":{"type":10,"templateId":"59674cd986f7744ab26e32f","text":"t"}})", false, "", ""},
      {R"({"message":{"type":10,"templateId":"59674cd986f7744ab26e32f2x","text":"t"}})", false, "", ""},
      {R"({"message":{"type":10,"templateId":")" + id + std::string(240, ' ') + R"(x","text":"t"}})", false, "", ""},
      {R"({"message":{"type":10,"templateId":")" + id + R"(","text":5}})", false, "", ""},
      {R"({"message":"nope"})", false, "", ""},
      {R"({"message":{"type":10,"templateId":")" + id + R"(","text":"t"})", false, "", ""},
      {R"({"eventId":1e999,"message":{"type":10,"templateId":")" + id + R"(","text":"t"}})", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<RawLogRecord> r = task_event_from_json(c.json, "backend", kAt, 3);
    ASSERT_EQ(r.has_value(), c.valid) << c.json;
    if (!r) continue;
    EXPECT_EQ(r->status, c.status) << c.json;
    EXPECT_EQ(r->event_id, c.event_id) << c.json;
    EXPECT_EQ(r->task_id.size(), 24u);
    EXPECT_EQ(r->source, "backend");
    EXPECT_EQ(r->sequence, 3);
  }
  // Case 5 has upper-case hex digits in its id, and the task id comes out in lower case. The index
  // is fixed, so a case inserted before it moves this check to another input.
  EXPECT_EQ(task_event_from_json(cases[5].json, "backend", kAt, 3)->task_id, "5967530a86f77462ba22226b");
}

TEST(RecordParserTest, KeysAreTruncatedDigests) {
  EXPECT_EQ(local_task_event_key({"event-id", "abc"}), sha256_hex("event-id|abc").substr(0, 32));
  // A known SHA-256 value guards the digest itself.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The profile key is the first 24 digits of the digest, where the task event key has 32.
  EXPECT_EQ(local_profile_key("abc"), "ba7816bf8f01cfea414140de");
}

}  // namespace
}  // namespace brannock::logs
