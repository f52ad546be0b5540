/*
 * Reduces one session's events to two results: the profiles selected while a known mode was in
 * force, each with its time span and label, and the generation events that can be tied to such a
 * pair. Selections are collected in one ordered pass that carries the current mode forward, with a
 * second pass when the session leaves only one possible pairing. Generations instead ask a session
 * resolver about their own time. Both results share the "profile:mode" key, which is split again
 * when a candidate is turned into its reply form.
 */
#include "logs/candidates.h"

namespace brannock::logs {

// Events may come in any order, since both ends are compared and not just appended. The comparison
// is strict, so of two selections at the same instant the first one observed keeps the label.
void CandidateEvidence::observe(std::string_view selection_label, const std::optional<Instant>& at) {
  if (at) {
    if (!first_selected || *first_selected > *at) first_selected = *at;
    if (!last_selected || *last_selected < *at) {
      last_selected = *at;
      label.assign(selection_label);
    }
  }
  // A selection without a time leaves the span alone and gives its label only while there is none.
  // This also fills in for a timed selection whose label was empty.
  if (label.empty()) label.assign(selection_label);
}

namespace {

// Finds the evidence for this pair or starts it, by a linear search over the entries in use. The
// returned reference holds only until the next call, which may grow the vector and move the
// entries.
CandidateEvidence& candidate_entry(SessionCandidates& out, std::string_view profile, std::string_view mode) {
  std::string& key = out.scratch;
  key.assign(profile);
  key += ':';
  key += mode;
  for (std::size_t i = 0; i < out.count; ++i) {
    if (out.entries[i].key == key) return out.entries[i].evidence;
  }
  // Entries past `count` are left over from an earlier session. They are taken again before the
  // vector grows, so the old evidence must be cleared here or it would leak into this session.
  if (out.count == out.entries.size()) out.entries.emplace_back();
  SessionCandidates::Entry& entry = out.entries[out.count++];
  entry.key.assign(key);
  entry.evidence.label.clear();
  entry.evidence.first_selected.reset();
  entry.evidence.last_selected.reset();
  return entry.evidence;
}

}  // namespace

template <class Event>
void gather_session_candidates(std::span<const Event> events, SessionCandidates& out) {
  out.count = 0;
  std::string_view mode = kUnknownMode;
  // The only profile key and the only mode value, when there is one of each.
  std::string_view only_profile, only_label, only_mode;
  bool profiles = false, several_profiles = false, modes = false, several_modes = false;
  for (const Event& e : events) {
    if (e.kind == "mode") {
      // A changed mode clears the profile in force; nothing reads it here.
      mode = e.value;
      if (modes && e.value != only_mode) several_modes = true;
      if (!modes) only_mode = e.value;
      modes = true;
    } else if (e.kind == "profile") {
      // A profile event seen before the first known mode is passed over here; the second pass
      // below can still place it.
      if (mode != kUnknownMode) candidate_entry(out, e.value, mode).observe(e.label, e.at);
      if (profiles && e.value != only_profile) several_profiles = true;
      if (!profiles) only_profile = e.value;
      if (e.value == only_profile) only_label = e.label;  // the label of its last event
      profiles = true;
    }
  }
  // With one profile and one known mode the pairing is certain whatever the order, so selections
  // made before the mode line count too. A profile at 10:00:01 followed by its only mode at
  // 10:00:02 still yields a candidate selected at 10:00:01. Observing the other selections a
  // second time does not change their span.
  if (profiles && !several_profiles && modes && !several_modes && only_mode != kUnknownMode) {
    CandidateEvidence& evidence = candidate_entry(out, only_profile, only_mode);
    for (const Event& e : events) {
      if (e.kind == "profile") evidence.observe(only_label, e.at);
    }
  }
}

// The template's body is in this source file, so each event type used elsewhere needs its
// instantiation here to link.
template void gather_session_candidates(std::span<const ContextEvent>, SessionCandidates&);
template void gather_session_candidates(std::span<const StoredEvent>, SessionCandidates&);

std::map<std::string, CandidateEvidence> profile_candidates_from_context(const SessionContext& context) {
  SessionCandidates gathered;
  gather_session_candidates(std::span<const ContextEvent>(context.events), gathered);
  std::map<std::string, CandidateEvidence> out;
  for (std::size_t i = 0; i < gathered.count; ++i) {
    // The keys are distinct already, as a repeated pair shares one entry, so no emplace is
    // refused.
    out.emplace(std::move(gathered.entries[i].key), std::move(gathered.entries[i].evidence));
  }
  return out;
}

template <class Event>
void gather_session_generations(std::string_view session_key, std::span<const Event> events,
                                const BasicSessionResolver<Event>& resolver, std::vector<AttributedGeneration>& out) {
  for (const Event& e : events) {
    if (e.kind != "generation") continue;
    const ResolvedContext r = resolver.with_fallback(e.at);
    // A generation is dropped unless both halves of the key are known, so no key with an empty or
    // unknown part is written.
    if (r.profile_key.empty() || r.mode.empty() || r.mode == kUnknownMode) continue;
    out.push_back(AttributedGeneration{{r.profile_key + ":" + r.mode, std::string(e.value), std::string(e.occurred_at)},
                                       e.at,
                                       std::string(session_key)});
  }
}

template void gather_session_generations(std::string_view, std::span<const ContextEvent>,
                                         const BasicSessionResolver<ContextEvent>&, std::vector<AttributedGeneration>&);
template void gather_session_generations(std::string_view, std::span<const StoredEvent>,
                                         const BasicSessionResolver<StoredEvent>&, std::vector<AttributedGeneration>&);

std::vector<AttributedGeneration> attributed_session_generations(const std::string& session_key,
                                                                 const SessionContext& context,
                                                                 const SessionResolver& resolver) {
  std::vector<AttributedGeneration> out;
  gather_session_generations(session_key, std::span<const ContextEvent>(context.events), resolver, out);
  return out;
}

LogsProfileCandidate profile_candidate(const std::string& candidate_key, const CandidateEvidence& evidence) {
  LogsProfileCandidate c;
  c.candidate_key = candidate_key;
  // Splits at the last colon, because a profile key may hold colons itself: "ab:cd:pve" gives
  // profile "ab:cd" and mode "pve".
  const std::size_t colon = candidate_key.rfind(':');
  c.profile_key = candidate_key.substr(0, colon);
  c.mode = candidate_key.substr(colon + 1);
  c.label = evidence.label.empty() ? "Profile" : evidence.label;
  if (evidence.first_selected) c.first_selected_at = format_time_text(*evidence.first_selected);
  if (evidence.last_selected) c.last_selected_at = format_time_text(*evidence.last_selected);
  return c;
}

}  // namespace brannock::logs
