/*
 * Derives profile candidates and attributed generations from one session's events. Events are read
 * in order, since a profile counts for the mode set before it. CandidateEvidence gathers the time
 * span and label for each "profile:mode" key, and profile_candidate splits such a key again into
 * the record that is reported.
 */
#include "core/logs/candidates.h"

namespace brannock::logs {

void CandidateEvidence::observe(const std::string& selection_label,
                                const std::optional<Instant>& at) {
  if (at) {
    if (!first_selected || *first_selected > *at) first_selected = *at;
    // Strictly later: of two selections at the same time, the first keeps the label.
    if (!last_selected || *last_selected < *at) {
      last_selected = *at;
      label = selection_label;
    }
  }
  // A selection without a time gives its label only while there is none.
  if (label.empty()) label = selection_label;
}

std::map<std::string, CandidateEvidence> profile_candidates_from_context(
    const SessionContext& context) {
  std::map<std::string, CandidateEvidence> out;
  std::string mode = kUnknownMode;
  for (const ContextEvent& e : context.events) {
    if (e.kind == "mode") {
      // A changed mode clears the profile in force; nothing reads it here.
      mode = e.value;
    } else if (e.kind == "profile" && mode != kUnknownMode) {
      out[e.value + ":" + mode].observe(e.label, e.at);
    }
  }
  // The loop above skips a profile named before its mode is known. When the session has just one
  // profile and one known mode, they are paired anyway: profile "p" followed by mode "m" gives
  // "p:m".
  const ObservedSession observed = observed_session_context(context.events);
  if (observed.profiles.size() == 1 && observed.modes.size() == 1 &&
      observed.modes.front() != kUnknownMode) {
    const auto& [profile_key, label] = *observed.profiles.begin();
    CandidateEvidence& evidence = out[profile_key + ":" + observed.modes.front()];
    for (const ContextEvent& e : context.events) {
      if (e.kind == "profile") evidence.observe(label, e.at);
    }
  }
  return out;
}

std::vector<AttributedGeneration> attributed_session_generations(const std::string& session_key,
                                                                 const SessionContext& context,
                                                                 const SessionResolver& resolver) {
  std::vector<AttributedGeneration> out;
  for (const ContextEvent& e : context.events) {
    if (e.kind != "generation") continue;
    const ResolvedContext r = resolver.with_fallback(e.at);
    if (r.profile_key.empty() || r.mode.empty() || r.mode == kUnknownMode) continue;
    out.push_back(AttributedGeneration{{r.profile_key + ":" + r.mode, e.value, e.occurred_at}, e.at,
                                       session_key});
  }
  return out;
}

LogsProfileCandidate profile_candidate(const std::string& candidate_key,
                                       const CandidateEvidence& evidence) {
  LogsProfileCandidate c;
  c.candidate_key = candidate_key;
  // Split at the last colon, so that a profile key may hold colons itself: "a:b:m" gives "a:b" and
  // "m".
  const std::size_t colon = candidate_key.rfind(':');
  c.profile_key = candidate_key.substr(0, colon);
  c.mode = candidate_key.substr(colon + 1);
  c.label = evidence.label.empty() ? "Profile" : evidence.label;
  if (evidence.first_selected) c.first_selected_at = format_time_text(*evidence.first_selected);
  if (evidence.last_selected) c.last_selected_at = format_time_text(*evidence.last_selected);
  return c;
}

}  // namespace brannock::logs
