#pragma once

// Profile candidates (a profile selected in a known mode) and the character
// generations attributed to them, derived from the session contexts.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/logs/log_types.h"
#include "core/logs/session_context.h"

namespace brannock::logs {

struct CandidateEvidence {
  std::string label;
  std::optional<Instant> first_selected;
  std::optional<Instant> last_selected;

  // Widens the selection span; the label follows the latest selection.
  void observe(const std::string& selection_label, const std::optional<Instant>& at);
};

// Candidate key ("profile:mode") -> evidence of one session's events.
std::map<std::string, CandidateEvidence> profile_candidates_from_context(
    const SessionContext& context);

struct AttributedGeneration {
  LogsGenerationEvent event;
  Instant at;
  std::string session_key;
};

// The session's generation events that resolve to a profile and a known mode,
// in event order. `resolver` must be built over `context.events`.
std::vector<AttributedGeneration> attributed_session_generations(const std::string& session_key,
                                                                 const SessionContext& context,
                                                                 const SessionResolver& resolver);

// "Profile" when the evidence has no label; time texts omitted when unknown.
LogsProfileCandidate profile_candidate(const std::string& candidate_key,
                                       const CandidateEvidence& evidence);

}  // namespace brannock::logs
