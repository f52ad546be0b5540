/*
 * Checks how session events become candidates and attributed generations, using small sessions
 * written as rows of text. The rows pass through the same sanitising step as a context before any
 * gathering, so the expectations cover the two together. Merging of evidence and splitting of keys
 * are also tested directly, without a session.
 */
#include "logs/candidates.h"

#include <gtest/gtest.h>

namespace brannock::logs {
namespace {

// Each row is kind, value, time and label. `order` numbers the events as written, before they are
// sanitised.
SessionContext context_of(const std::vector<std::tuple<const char*, const char*, const char*, const char*>>& rows) {
  SessionContext c;
  std::int64_t order = 0;
  for (const auto& [kind, value, at, label] : rows) {
    ContextEvent e;
    e.kind = kind;
    e.value = value;
    e.occurred_at = at;
    e.label = label;
    e.order = order++;
    c.events.push_back(e);
  }
  // The tests rely on the events coming back in time order: the generation test writes its 09:00
  // event last and expects it first.
  c.events = sanitize_context_events(c.events);
  return c;
}

// Shows a missing time as "-", so that a case can tell it from a real one in a plain text
// comparison.
std::string text(const std::optional<Instant>& at) { return at ? format_time_text(*at) : "-"; }

// The cases cover the ordered pass (the latest label wins, and a change of mode splits one profile
// into two candidates) and the single-pair pass (a selection before its mode). The last two expect
// nothing, since an absent mode and an unknown one both leave a selection without a pair.
TEST(CandidatesTest, SelectionsPerProfileAndMode) {
  struct Case {
    const char* name;
    SessionContext context;
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> want;  // key, label, first, last
  };
  const std::vector<Case> cases = {
      {"three selections in one mode",
       context_of({{"mode", "pvp", "2024-05-01T10:00:00Z", ""},
                   {"profile", "p1", "2024-05-01T10:00:01Z", "L1"},
                   {"profile", "p1", "2024-05-01T10:00:02Z", "L2"},
                   {"profile", "p1", "2024-05-01T10:00:03Z", "L3"}}),
       {{"p1:pvp", "L3", "2024-05-01T10:00:01Z", "2024-05-01T10:00:03Z"}}},
      {"one profile in two modes",
       context_of({{"mode", "pve", "2024-05-01T10:00:00Z", ""},
                   {"profile", "p1", "2024-05-01T10:00:01Z", "L"},
                   {"mode", "pvp", "2024-05-01T10:00:02Z", ""},
                   {"profile", "p1", "2024-05-01T10:00:03Z", "L"}}),
       {{"p1:pve", "L", "2024-05-01T10:00:01Z", "2024-05-01T10:00:01Z"},
        {"p1:pvp", "L", "2024-05-01T10:00:03Z", "2024-05-01T10:00:03Z"}}},
      {"selection before the only mode line",
       context_of({{"profile", "p1", "2024-05-01T10:00:01Z", "L"}, {"mode", "pve", "2024-05-01T10:00:02Z", ""}}),
       {{"p1:pve", "L", "2024-05-01T10:00:01Z", "2024-05-01T10:00:01Z"}}},
      {"no mode line at all", context_of({{"profile", "p1", "2024-05-01T10:00:01Z", "L"}}), {}},
      {"only mode unknown",
       context_of({{"mode", "unknown", "2024-05-01T10:00:00Z", ""}, {"profile", "p1", "2024-05-01T10:00:01Z", "L"}}),
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
    // The map iterates by key, so a case lists its wanted rows in key order, "p1:pve" before
    // "p1:pvp".
    for (const auto& [key, e] : profile_candidates_from_context(c.context)) {
      got.emplace_back(key, e.label, text(e.first_selected), text(e.last_selected));
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The selections arrive out of order on purpose. "early" moves only the start of the span, and
// "same" ties with the latest time and so must not replace "late".
TEST(CandidatesTest, ObserveMergesSpansAndFollowsTheLatestLabel) {
  CandidateEvidence e;
  e.observe("late", parse_rfc3339("2024-05-02T00:00:00Z"));
  e.observe("early", parse_rfc3339("2024-05-01T00:00:00Z"));
  e.observe("same", parse_rfc3339("2024-05-02T00:00:00Z"));
  EXPECT_EQ(e.label, "late");
  EXPECT_EQ(text(e.first_selected), "2024-05-01T00:00:00Z");
  EXPECT_EQ(text(e.last_selected), "2024-05-02T00:00:00Z");
  CandidateEvidence empty;
  // Without a time the label is still taken, while the span stays unset.
  empty.observe("only label", std::nullopt);
  EXPECT_EQ(empty.label, "only label");
  EXPECT_FALSE(empty.first_selected);
  // The profile key holds a colon here, so a split at the first one would fail.
  EXPECT_EQ(profile_candidate("ab:cd:pve", CandidateEvidence{}).profile_key, "ab:cd");
  EXPECT_EQ(profile_candidate("ab:pve", CandidateEvidence{}).label, "Profile");
}

// Covers a generation after its selection, one before everything in its session, and two sessions
// in which no profile can be settled.
TEST(CandidatesTest, GenerationsNeedAProfileAndAKnownMode) {
  const SessionContext attributed = context_of({{"mode", "pve", "2024-05-01T10:00:00Z", ""},
                                                {"profile", "p1", "2024-05-01T10:00:01Z", "L"},
                                                {"generation", "generation-1", "2024-05-01T10:00:02Z", ""},
                                                {"generation", "generation-0", "2024-05-01T09:00:00Z", ""}});
  const SessionResolver resolver(attributed.events);
  const std::vector<AttributedGeneration> gens = attributed_session_generations("s", attributed, resolver);
  ASSERT_EQ(gens.size(), 2u);  // the early one resolves through the fallback
  EXPECT_EQ(gens[0].event.generation_id, "generation-0");
  EXPECT_EQ(gens[1].event.candidate_key, "p1:pve");
  EXPECT_EQ(gens[1].session_key, "s");

  // The generation comes before both selections, and with two profiles the fallback has no single
  // one to choose, so nothing is attributed.
  const SessionContext two_profiles = context_of({{"mode", "pve", "2024-05-01T10:00:00Z", ""},
                                                  {"profile", "p1", "2024-05-01T10:00:01Z", ""},
                                                  {"profile", "p2", "2024-05-01T10:00:03Z", ""},
                                                  {"generation", "generation-1", "2024-05-01T09:00:00Z", ""}});
  const SessionResolver r2(two_profiles.events);
  EXPECT_TRUE(attributed_session_generations("s", two_profiles, r2).empty());
  // A known mode alone is not enough: without a profile event the generation is left out.
  const SessionContext no_profile = context_of(
      {{"mode", "pve", "2024-05-01T10:00:00Z", ""}, {"generation", "generation-1", "2024-05-01T10:00:01Z", ""}});
  const SessionResolver r3(no_profile.events);
  EXPECT_TRUE(attributed_session_generations("s", no_profile, r3).empty());
}

}  // namespace
}  // namespace brannock::logs
