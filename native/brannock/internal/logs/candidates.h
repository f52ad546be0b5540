#pragma once

// Profile candidates (a profile selected in a known mode) and the character
// generations attributed to them, derived from the session contexts.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logs/log_types.h"
#include "logs/session_context.h"

namespace brannock::logs {

struct CandidateEvidence {
  std::string label;
  std::optional<Instant> first_selected;
  std::optional<Instant> last_selected;

  // Widens the selection span; the label follows the latest selection.
  void observe(std::string_view selection_label, const std::optional<Instant>& at);
};

// One session's candidates, reused from session to session so their texts
// keep their room.
struct SessionCandidates {
  struct Entry {
    std::string key;  // "profile:mode"
    CandidateEvidence evidence;
  };
  std::vector<Entry> entries;
  std::size_t count = 0;  // entries in use
  std::string scratch;
};

// The candidates of one session's (sanitised) events.
template <class Event>
void gather_session_candidates(std::span<const Event> events, SessionCandidates& out);

// Candidate key ("profile:mode") -> evidence of one session's events.
std::map<std::string, CandidateEvidence> profile_candidates_from_context(const SessionContext& context);

struct AttributedGeneration {
  LogsGenerationEvent event;
  Instant at;
  std::string session_key;
};

// The session's generation events that resolve to a profile and a known mode,
// in event order, added to `out`. `resolver` must be built over `events`.
template <class Event>
void gather_session_generations(std::string_view session_key, std::span<const Event> events,
                                const BasicSessionResolver<Event>& resolver, std::vector<AttributedGeneration>& out);

std::vector<AttributedGeneration> attributed_session_generations(const std::string& session_key,
                                                                 const SessionContext& context,
                                                                 const SessionResolver& resolver);

// "Profile" when the evidence has no label; time texts omitted when unknown.
LogsProfileCandidate profile_candidate(const std::string& candidate_key, const CandidateEvidence& evidence);

}  // namespace brannock::logs
