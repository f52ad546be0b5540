/*
 * Checks how a session's history is cleaned, resolved and extended. Events are built from text
 * without a parsed instant, so they go through sanitize_context_events before a resolver or the
 * plain walk reads them. Resolution is tested with a table of small histories holding expected
 * answers, then with a generated history on which the indexed resolver must agree with the walk.
 * The append tests pass new records to a stored context and look at order numbers, the recomputed
 * summary, repeats and the event limit.
 */
#include "logs/session_context.h"

#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace brannock::logs {
namespace {

// Leaves `at` at its default: sanitising fills it from `occurred_at`, so a list made here must not
// go straight to a resolver.
ContextEvent ev(const char* kind, const char* value, const char* at, std::int64_t order, const char* label = "") {
  ContextEvent e;
  e.kind = kind;
  e.value = value;
  e.label = label;
  e.occurred_at = at;
  e.order = order;
  return e;
}
// The text must be valid RFC 3339, since the parse result is dereferenced unchecked.
Instant t(const char* text) { return *parse_rfc3339(text); }

TEST(SessionContextTest, SanitizeDropsInvalidAndRepeatsThenOrders) {
  std::vector<ContextEvent> in = {
      ev("mode", "pvp", "2024-05-01T10:00:02Z", 5),
      ev("profile", "p1", "2024-05-01T10:00:01Z", 9, "Profile …0001"),
      ev("mode", "pve", "2024-05-01T10:00:02Z", 3),
      ev("task", "x", "2024-05-01T10:00:00Z", 0),
      ev("mode", "", "2024-05-01T10:00:00Z", 0),
      ev("mode", std::string(81, 'm').c_str(), "2024-05-01T10:00:00Z", 0),
      ev("profile", std::string(161, 'p').c_str(), "2024-05-01T10:00:00Z", 0),
      ev("generation", std::string(257, 'g').c_str(), "2024-05-01T10:00:00Z", 0),
      ev("generation", "g", "yesterday", 0),
      ev("profile", "p1", "2024-05-01T10:00:01Z", 1, "Profile …0001"),       // repeat, order ignored
      ev("profile", "p1", "2024-05-01T12:00:01+02:00", 1, "Profile …0001"),  // same instant, other text
  };
  const std::vector<ContextEvent> out = sanitize_context_events(in);
  // Of the eleven inputs, six are invalid: the task, the empty mode, the three long values and
  // "yesterday". The +02:00 entry names the same instant as 10:00:01Z with order 1, so those two
  // collapse into one. Order still tells events apart here: p1 survives with both 1 and 9, which
  // leaves four.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].order, 1);  // same instant as order 9: smaller order first
  EXPECT_EQ(out[1].order, 9);
  // Both modes share 10:00:02, so order 3 goes before order 5 although it was listed later.
  EXPECT_EQ(out[2].value, "pve");
  EXPECT_EQ(out[3].value, "pvp");
}

// `profile` and `mode` are what at() must give and the fallback pair what with_fallback() must
// give; `invalidated` is expected from both.
struct ResolveCase {
  const char* name;
  std::vector<ContextEvent> events;
  const char* at;
  const char* profile;
  const char* mode;
  bool invalidated;
  const char* fallback_profile;
  const char* fallback_mode;
};

TEST(SessionContextTest, ResolutionAndFallback) {
  // A mode differing from the one in force clears the profile and sets the flag, and the first
  // mode counts as such a change even when no profile was set. Repeating the same mode clears
  // nothing. The fallback fills a missing profile when the whole history has one profile key, but
  // not once a mode has invalidated it: one profile at 10:00:00 and pvp at 10:00:01 give p1 at
  // 10:00:00.5 and no profile afterwards.
  const std::vector<ResolveCase> cases = {
      {"profile then first mode line clears it",
       {ev("profile", "p1", "2024-05-01T10:00:00Z", 0), ev("mode", "pvp", "2024-05-01T10:00:01Z", 1)},
       "2024-05-01T11:00:00Z",
       "",
       "pvp",
       true,
       "",
       "pvp"},
      {"before the mode line the single mode applies",
       {ev("profile", "p1", "2024-05-01T10:00:00Z", 0), ev("mode", "pvp", "2024-05-01T10:00:01Z", 1)},
       "2024-05-01T10:00:00.5Z",
       "p1",
       "unknown",
       false,
       "p1",
       "pvp"},
      {"repeated mode keeps the profile",
       {ev("mode", "pve", "2024-05-01T10:00:00Z", 0), ev("profile", "p1", "2024-05-01T10:00:01Z", 1),
        ev("mode", "pve", "2024-05-01T10:00:02Z", 2)},
       "2024-05-01T11:00:00Z",
       "p1",
       "pve",
       false,
       "p1",
       "pve"},
      {"only mode unknown stays unknown",
       {ev("mode", "unknown", "2024-05-01T10:00:00Z", 0), ev("profile", "p1", "2024-05-01T10:00:01Z", 1)},
       "2024-05-01T09:00:00Z",
       "",
       "unknown",
       false,
       "p1",
       "unknown"},
      {"two profiles: no profile fallback",
       {ev("mode", "pve", "2024-05-01T10:00:00Z", 0), ev("profile", "p1", "2024-05-01T10:00:01Z", 1),
        ev("profile", "p2", "2024-05-01T10:00:02Z", 2)},
       "2024-05-01T10:00:00.5Z",
       "",
       "pve",
       true,
       "",
       "pve"},
      {"two modes: no mode fallback",
       {ev("profile", "p1", "2024-05-01T10:00:00Z", 0), ev("mode", "pve", "2024-05-01T10:00:01Z", 1),
        ev("mode", "pvp", "2024-05-01T10:00:02Z", 2)},
       "2024-05-01T09:00:00Z",
       "",
       "unknown",
       false,
       "p1",
       "unknown"},
      {"an event exactly at the instant counts",
       {ev("mode", "pve", "2024-05-01T10:00:00Z", 0), ev("mode", "pvp", "2024-05-01T10:00:01Z", 1),
        ev("profile", "p1", "2024-05-01T10:00:02Z", 2)},
       "2024-05-01T10:00:02Z",
       "p1",
       "pvp",
       false,
       "p1",
       "pvp"},
      {"one nanosecond earlier it does not",
       {ev("mode", "pve", "2024-05-01T10:00:00Z", 0), ev("mode", "pvp", "2024-05-01T10:00:01Z", 1),
        ev("profile", "p1", "2024-05-01T10:00:02Z", 2)},
       "2024-05-01T10:00:01.999999999Z",
       "",
       "pvp",
       true,
       "",
       "pvp"},
      {"equal instants apply in order",
       {ev("mode", "pve", "2024-05-01T10:00:00Z", 7), ev("profile", "p1", "2024-05-01T10:00:00Z", 3),
        ev("generation", "generation-1", "2024-05-01T10:00:00Z", 5)},
       "2024-05-01T10:00:00Z",
       "",
       "pve",
       true,
       "",
       "pve"},
  };
  for (const ResolveCase& c : cases) {
    // Also puts the events in order, which the last case needs: it lists its mode first with order
    // 7, yet the profile with order 3 must apply before it. The resolver keeps a span over this
    // list, so the list has to outlive it.
    const std::vector<ContextEvent> events = sanitize_context_events(c.events);
    const SessionResolver resolver(events);
    const ResolvedContext plain = resolver.at(t(c.at));
    EXPECT_EQ(plain.profile_key, c.profile) << c.name;
    EXPECT_EQ(plain.mode, c.mode) << c.name;
    EXPECT_EQ(plain.profile_invalidated_by_mode, c.invalidated) << c.name;
    const ResolvedContext reference = resolve_log_context_at(events, t(c.at));
    EXPECT_EQ(reference.profile_key, plain.profile_key) << c.name;
    EXPECT_EQ(reference.mode, plain.mode) << c.name;
    const ResolvedContext fb = resolver.with_fallback(t(c.at));
    EXPECT_EQ(fb.profile_key, c.fallback_profile) << c.name;
    EXPECT_EQ(fb.mode, c.fallback_mode) << c.name;
    // Falling back fills in values but leaves the flag as at() reports it.
    EXPECT_EQ(fb.profile_invalidated_by_mode, c.invalidated) << c.name;
  }
}

TEST(SessionContextTest, IndexedResolutionMatchesTheWalk) {
  // The fixed seed lets a failing run be repeated with the same build.
  std::mt19937 rng(7);
  std::vector<ContextEvent> raw;
  const char* kinds[] = {"mode", "profile", "generation"};
  // Values are paired with kinds at random, so a mode may be "p1"; resolution depends on the kind,
  // not on what the value looks like.
  const char* values[] = {"pve", "pvp", "p1", "p2", "generation-1"};
  for (int i = 0; i < 400; ++i) {
    char at[40];
    std::snprintf(at, sizeof at, "2024-05-01T10:%02u:%02uZ", static_cast<unsigned>(rng() % 10),
                  static_cast<unsigned>(rng() % 60));
    // Up to 400 events fall on 600 possible seconds with orders 0 to 49, so shared instants are
    // likely and ties by order get exercised.
    raw.push_back(ev(kinds[rng() % 3], values[rng() % 5], at, static_cast<std::int64_t>(rng() % 50)));
  }
  const std::vector<ContextEvent> events = sanitize_context_events(raw);
  const SessionResolver resolver(events);
  // Events end by 10:09:59, so minute 10 probes the state after the last one.
  for (int minute = 0; minute < 11; ++minute) {
    for (int second = 0; second < 60; second += 7) {
      char at[40];
      std::snprintf(at, sizeof at, "2024-05-01T10:%02d:%02dZ", minute, second);
      const ResolvedContext a = resolver.at(t(at));
      const ResolvedContext b = resolve_log_context_at(events, t(at));
      ASSERT_EQ(a.profile_key, b.profile_key) << at;
      ASSERT_EQ(a.mode, b.mode) << at;
      ASSERT_EQ(a.generation_id, b.generation_id) << at;
      ASSERT_EQ(a.profile_invalidated_by_mode, b.profile_invalidated_by_mode) << at;
    }
  }
}

// Sets the parsed instant directly but no order; appending assigns that.
RawLogRecord rec(RecordKind kind, const char* value, const char* at, const char* label = "") {
  RawLogRecord r;
  r.kind = kind;
  r.value = value;
  r.label = label;
  r.at = t(at);
  return r;
}

TEST(SessionContextTest, AppendNumbersEventsAndRecomputesTheSummary) {
  SessionContext stored;
  stored.profile_key = "stale";
  stored.events = {ev("mode", "pve", "2024-05-01T10:00:00Z", 4), ev("mode", "bogus-kind-ok", "not a time", 99)};
  const RawLogRecord a = rec(RecordKind::kProfile, "p1", "2024-05-01T10:00:01Z", "Profile …0001");
  const RawLogRecord b = rec(RecordKind::kTask, "", "2024-05-01T10:00:02Z");
  const RawLogRecord c = rec(RecordKind::kGeneration, "generation-5", "2024-05-01T10:00:03Z");
  // The largest stored order is 99, on an event that is itself dropped, so the profile gets 100.
  // The task record is skipped without using up a number, giving the generation 101, and the
  // second `a` adds nothing.
  halvane::Result<SessionContext> out = append_session_context_records(stored, {&a, &b, &c, &a});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->events.size(), 3u);
  EXPECT_EQ(out->events[1].order, 100);  // after the largest stored order, even an invalid one
  EXPECT_EQ(out->events[2].order, 101);
  EXPECT_EQ(out->profile_key, "p1");
  EXPECT_EQ(out->profile_label, "Profile …0001");
  EXPECT_EQ(out->mode, "pve");
  EXPECT_EQ(out->generation_id, "generation-5");
  // The mode came one second before the profile, so it did not clear it.
  EXPECT_FALSE(out->profile_invalidated_by_mode);

  // Reading the same records again adds nothing.
  halvane::Result<SessionContext> again = append_session_context_records(*out, {&a, &c});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->events.size(), 3u);
}

TEST(SessionContextTest, OrdersNearTheTopAreRenumberedInsteadOfOverflowing) {
  SessionContext stored;
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // All three events share one instant, so order alone decides their sequence. Numbering on from
  // `top` would overflow, so the new record can only come last if the stored events get smaller
  // numbers in the same sequence; being third, it ends with 2.
  stored.events = {ev("mode", "pve", "2024-05-01T10:00:00Z", top - 1),
                   ev("profile", "p1", "2024-05-01T10:00:00Z", top)};
  const RawLogRecord m = rec(RecordKind::kMode, "pvp", "2024-05-01T10:00:00Z");
  halvane::Result<SessionContext> out = append_session_context_records(stored, {&m});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->events.size(), 3u);
  EXPECT_EQ(out->events[0].value, "pve");
  EXPECT_EQ(out->events[1].value, "p1");
  EXPECT_EQ(out->events[2].value, "pvp");
  EXPECT_EQ(out->events[2].order, 2);
  EXPECT_EQ(out->mode, "pvp");

  // With nothing to add, the top order stays as it is (its successor was once computed, overflowing).
  halvane::Result<SessionContext> unchanged = append_session_context_records(stored, {});
  ASSERT_TRUE(unchanged);
  ASSERT_EQ(unchanged->events.size(), 2u);
  EXPECT_EQ(unchanged->events[1].order, top);
}

TEST(SessionContextTest, EventLimit) {
  SessionContext stored;
  for (int i = 0; i < 100'000; ++i) {
    // Distinct values keep the events from collapsing as repeats, so the count really reaches
    // 100,000.
    stored.events.push_back(ev("generation", ("generation-" + std::to_string(i)).c_str(), "2024-05-01T10:00:00Z", i));
  }
  // The limit is inclusive: exactly 100,000 events still pass.
  EXPECT_TRUE(append_session_context_records(stored, {}));
  // A value not stored yet, because a repeat would add nothing and stay within the limit.
  const RawLogRecord one = rec(RecordKind::kGeneration, "generation-new", "2024-05-01T10:00:00Z");
  halvane::Result<SessionContext> over = append_session_context_records(stored, {&one});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "log context event limit exceeded");
}

}  // namespace
}  // namespace brannock::logs
