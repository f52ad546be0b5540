/*
 * Keeps a session's history of mode, profile and generation events and works out which of them
 * were in force at a given instant. New records are numbered after the stored ones, then the whole
 * history is cleaned, sorted and summarised by its state after the last event. The resolver
 * computes the state after each event once, so a later lookup is a binary search; it views the
 * events, which must be sorted, have `at` filled in and stay in place. A change of mode drops the
 * profile but leaves the generation. The rules for cleaning and for the state are repeated in
 * stored_session_is_normal and must change together.
 */
#include "logs/session_context.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace brannock::logs {

namespace {

// Tasks are not part of the history, so an event of kind "task" is refused like any unknown text.
bool known_kind(const std::string& kind) { return kind == "mode" || kind == "profile" || kind == "generation"; }

// The first three texts must stay the ones known_kind accepts, or newly added records would be
// dropped by the cleaning.
const char* kind_text(RecordKind kind) {
  switch (kind) {
    case RecordKind::kMode:
      return "mode";
    case RecordKind::kProfile:
      return "profile";
    case RecordKind::kGeneration:
      return "generation";
    case RecordKind::kTask:
      break;
  }
  return "task";
}

}  // namespace

// Events of unknown kind, with an empty or overlong value or with an unreadable time are dropped
// whole, never shortened. Of equal events the first in input order stays, so a record read a
// second time adds nothing to a history that already holds it. The parsed instant is stored in
// `at`, which sorting and the resolver rely on.
std::vector<ContextEvent> sanitize_context_events(std::vector<ContextEvent> events) {
  // Kept events are compacted in place; repeats are found through a set of
  // indexes hashed over the four compared texts, so no key text is built.
  const auto same = [&](std::size_t a, std::size_t b) {
    const ContextEvent& x = events[a];
    const ContextEvent& y = events[b];
    return x.kind == y.kind && x.value == y.value && x.label == y.label && x.occurred_at == y.occurred_at;
  };
  const auto hash = [&](std::size_t i) {
    const ContextEvent& e = events[i];
    const std::hash<std::string_view> h;
    std::size_t v = h(e.value);
    v = v * 31 + h(e.occurred_at);
    v = v * 31 + h(e.label);
    // The length is enough to tell the kinds apart, as the three accepted ones have 4, 7 and 10
    // letters.
    return v * 31 + e.kind.size();
  };
  // The set holds indexes and its functions read `events` through them, so the vector must not
  // shrink or shift filled slots while the set is in use.
  std::unordered_set<std::size_t, decltype(hash), decltype(same)> seen(events.size() * 2 + 1, hash, same);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    ContextEvent& e = events[i];
    // Sizes are in bytes. 256 is the only limit for a generation; modes and profiles have tighter
    // ones below.
    if (!known_kind(e.kind) || e.value.empty() || e.value.size() > 256) continue;
    if (e.kind == "mode" && e.value.size() > 80) continue;
    if (e.kind == "profile" && e.value.size() > 160) continue;
    const std::optional<Instant> at = parse_rfc3339(e.occurred_at);
    if (!at) continue;
    e.at = *at;
    if (kept != i) events[kept] = std::move(e);
    // The event has to lie in its slot before the insert, which hashes that slot. A repeat leaves
    // `kept` where it is, so the next event overwrites it: for A, A, B the second A goes into slot
    // 1, is refused, and B takes slot 1.
    if (!seen.insert(kept).second) continue;
    ++kept;
  }
  events.resize(kept);
  const auto earlier = [](const ContextEvent& a, const ContextEvent& b) {
    if (a.at != b.at) return a.at < b.at;
    // Events of one instant go by their order number; where that ties too, the stable sort keeps
    // them as they came.
    return a.order < b.order;
  };
  // A stored history is normally in order already.
  if (!std::is_sorted(events.begin(), events.end(), earlier)) {
    std::stable_sort(events.begin(), events.end(), earlier);
  }
  return events;
}

// Only the events of the given context are used; its summary fields are worked out anew. With no
// records to add, the call therefore just normalises a stored context.
halvane::Result<SessionContext> append_session_context_records(SessionContext context,
                                                               const std::vector<const RawLogRecord*>& records) {
  std::vector<ContextEvent> events = std::move(context.events);
  std::size_t adding = 0;
  for (const RawLogRecord* r : records) adding += r->kind == RecordKind::kTask ? 0 : 1;

  // Starting at -1 gives the first event of an empty history the order 0.
  std::int64_t largest = -1;
  for (const ContextEvent& e : events) largest = std::max(largest, e.order);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (adding > 0 && largest > kMax - static_cast<std::int64_t>(adding)) {
    // Stored orders this close to the top would overflow: renumber the cleaned
    // history densely, which keeps its order.
    events = sanitize_context_events(std::move(events));
    // Positions can serve as orders only because the history has just been cleaned and sorted:
    // three events left become 0, 1 and 2, and the first new one gets 3.
    largest = static_cast<std::int64_t>(events.size()) - 1;
    for (std::size_t i = 0; i < events.size(); ++i) events[i].order = static_cast<std::int64_t>(i);
  }
  // Numbered only when there is something to add: the top order may be the largest there is.
  if (adding > 0) {
    std::int64_t next = largest + 1;
    events.reserve(events.size() + adding);
    // Records of one instant take effect in the order they are passed in, since that order gives
    // them their numbers.
    for (const RawLogRecord* r : records) {
      if (r->kind == RecordKind::kTask) continue;
      ContextEvent e;
      e.kind = kind_text(r->kind);
      e.value = r->value;
      e.label = r->label;
      // Only the time text is set here; the cleaning below parses it and fills in `at`.
      e.occurred_at = format_time_text(r->at);
      e.order = next++;
      events.push_back(std::move(e));
    }
  }
  events = sanitize_context_events(std::move(events));
  // Checked after the cleaning, so repeats and dropped events do not count towards the limit.
  if (events.size() > kMaxContextEvents) return halvane::fail("log context event limit exceeded");

  // The summary is the state after the last event; every kept event has a time.
  ResolvedContext last = events.empty() ? ResolvedContext{} : SessionResolver(events).at(end_of_time());
  SessionContext out;
  out.profile_key = std::move(last.profile_key);
  out.profile_label = std::move(last.profile_label);
  out.mode = std::move(last.mode);
  out.generation_id = std::move(last.generation_id);
  out.profile_invalidated_by_mode = last.profile_invalidated_by_mode;
  out.events = std::move(events);
  return out;
}

// Walks the list as it stands and parses each time text, so it needs no `at` filled in. A later
// event is skipped without ending the walk, and among the rest the list order decides, not the
// time.
ResolvedContext resolve_log_context_at(const std::vector<ContextEvent>& events, const Instant& at) {
  ResolvedContext r;
  for (const ContextEvent& e : events) {
    const std::optional<Instant> when = parse_rfc3339(e.occurred_at);
    if (!when || *when > at) continue;
    if (e.kind == "profile") {
      r.profile_key = e.value;
      r.profile_label = e.label;
      r.profile_invalidated_by_mode = false;
    } else if (e.kind == "generation") {
      r.generation_id = e.value;
    } else if (e.kind == "mode" && e.value != r.mode) {
      r.profile_key.clear();
      r.profile_label.clear();
      // Tells a profile dropped by a mode change apart from one not seen yet.
      r.profile_invalidated_by_mode = true;
      r.mode = e.value;
    }
  }
  return r;
}

// Ignores time altogether: each profile key keeps its last label, and modes are listed once, in
// order of first appearance.
ObservedSession observed_session_context(const std::vector<ContextEvent>& events) {
  ObservedSession out;
  for (const ContextEvent& e : events) {
    if (e.kind == "profile") {
      out.profiles[e.value] = e.label;
    } else if (e.kind == "mode" && std::find(out.modes.begin(), out.modes.end(), e.value) == out.modes.end()) {
      out.modes.push_back(e.value);
    }
  }
  return out;
}

// Each state holds event indexes instead of texts, with -1 for nothing in force. The same pass
// finds out whether the session names just one profile key and just one mode, for with_fallback.
template <class Event>
BasicSessionResolver<Event>::BasicSessionResolver(std::span<const Event> sorted_events) : events_(sorted_events) {
  states_.reserve(events_.size());
  State s;
  std::int32_t profile_key_owner = -1;
  bool several_profiles = false;
  bool several_modes = false;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    const auto index = static_cast<std::int32_t>(i);
    if (e.kind == "profile") {
      s.profile = index;
      s.invalidated = false;
      // Comparing with the previous profile is enough, since a second key must differ from its
      // neighbour somewhere: A, B, A is noticed at B.
      if (profile_key_owner >= 0 && events_[profile_key_owner].value != e.value) several_profiles = true;
      profile_key_owner = index;
    } else if (e.kind == "generation") {
      s.generation = index;
    } else if (e.kind == "mode") {
      // Before the first mode event the unknown mode is in force, so an event that names it
      // changes nothing and keeps the profile.
      const std::string_view in_force =
          s.mode < 0 ? std::string_view(kUnknownMode) : std::string_view(events_[s.mode].value);
      if (e.value != in_force) {
        s.profile = -1;
        s.invalidated = true;
        s.mode = index;
      }
      // Repeats of the mode in force count here as well, and so does the unknown mode: a session
      // with that and one other has several modes.
      if (single_mode_ >= 0 && events_[single_mode_].value != e.value) several_modes = true;
      if (single_mode_ < 0) single_mode_ = index;
    }
    states_.push_back(s);
  }
  // This is the last profile event, so the fallback gives the newest label of the single key.
  single_profile_ = several_profiles ? -1 : profile_key_owner;
  if (several_modes) single_mode_ = -1;
}

// Copies the texts out of the events; a field whose index is negative keeps its default.
template <class Event>
ResolvedContext BasicSessionResolver<Event>::materialise(const State& s) const {
  ResolvedContext r;
  if (s.profile >= 0) {
    r.profile_key = events_[s.profile].value;
    r.profile_label = events_[s.profile].label;
  }
  if (s.mode >= 0) r.mode = events_[s.mode].value;
  if (s.generation >= 0) r.generation_id = events_[s.generation].value;
  r.profile_invalidated_by_mode = s.invalidated;
  return r;
}

// An event exactly at `when` counts. With events at 1, 3, 3 and 5, asking for 3 finds the end at
// index 3 and takes state 2, after both events of that instant. Before the first event the result
// is the default.
template <class Event>
ResolvedContext BasicSessionResolver<Event>::at(const Instant& when) const {
  const auto end =
      std::upper_bound(events_.begin(), events_.end(), when, [](const Instant& t, const Event& e) { return t < e.at; });
  const auto count = static_cast<std::size_t>(end - events_.begin());
  return count == 0 ? ResolvedContext{} : materialise(states_[count - 1]);
}

// Fills gaps from the whole session, later events included: if the only profile event is at 10,
// asking for 5 still gives that profile. A profile dropped by a mode change is not brought back.
template <class Event>
ResolvedContext BasicSessionResolver<Event>::with_fallback(const Instant& when) const {
  ResolvedContext r = at(when);
  if (r.profile_key.empty() && !r.profile_invalidated_by_mode && single_profile_ >= 0) {
    r.profile_key = events_[single_profile_].value;
    r.profile_label = events_[single_profile_].label;
  }
  if ((r.mode.empty() || r.mode == kUnknownMode) && single_mode_ >= 0) {
    r.mode = events_[single_mode_].value;
  }
  return r;
}

// The members are defined in this source file, so a resolver over another event type needs its own
// line here.
template class BasicSessionResolver<ContextEvent>;
template class BasicSessionResolver<StoredEvent>;

// True when cleaning and summarising would give the stored session back unchanged. It fills in
// `at` as it goes, so after a false result only some of the events may have it.
bool stored_session_is_normal(std::span<StoredEvent> events, std::string_view profile_key,
                              std::string_view profile_label, std::string_view mode, std::string_view generation_id,
                              bool profile_invalidated_by_mode) {
  if (events.size() > kMaxContextEvents) return false;
  // The same walk as the resolver's, for the state after the last event.
  std::int32_t profile = -1, in_force = -1, generation = -1;
  bool invalidated = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    StoredEvent& e = events[i];
    // The size limits are those of sanitize_context_events; a value that would be dropped there
    // makes the session not normal here.
    if (e.value.empty() || e.value.size() > 256) return false;
    const auto index = static_cast<std::int32_t>(i);
    if (e.kind == "mode") {
      if (e.value.size() > 80) return false;
      const std::string_view current = in_force < 0 ? std::string_view(kUnknownMode) : events[in_force].value;
      if (e.value != current) {
        profile = -1;
        invalidated = true;
        in_force = index;
      }
    } else if (e.kind == "profile") {
      if (e.value.size() > 160) return false;
      profile = index;
      invalidated = false;
    } else if (e.kind == "generation") {
      generation = index;
    } else {
      return false;
    }
    const std::optional<Instant> at = parse_rfc3339(e.occurred_at);
    if (!at || *at > end_of_time()) return false;  // the summary stops at the horizon
    // Set before the comparisons below, which read `at` of this event and of those before it.
    e.at = *at;
    if (i == 0) continue;
    const StoredEvent& before = events[i - 1];
    // Equal instants with equal orders pass, because a stable sort would leave them in place.
    if (e.at < before.at || (e.at == before.at && e.order < before.order)) return false;
    // A repeat has the same time text, so the same instant: it is among the
    // events just before this one.
    for (std::size_t j = i; j-- > 0 && events[j].at == e.at;) {
      const StoredEvent& o = events[j];
      // The time text is compared too, as in the cleaning, so one instant written in two ways is
      // not a repeat.
      if (o.kind == e.kind && o.value == e.value && o.label == e.label && o.occurred_at == e.occurred_at) return false;
    }
  }
  // Gives the text of the event at an index, or `none` for a negative index: the unknown mode for
  // the mode, an empty text for the others.
  const auto text = [&](std::int32_t at, std::string_view StoredEvent::*member, std::string_view none) {
    return at < 0 ? none : events[static_cast<std::size_t>(at)].*member;
  };
  return profile_key == text(profile, &StoredEvent::value, "") &&
         profile_label == text(profile, &StoredEvent::label, "") &&
         mode == text(in_force, &StoredEvent::value, kUnknownMode) &&
         generation_id == text(generation, &StoredEvent::value, "") && profile_invalidated_by_mode == invalidated;
}

}  // namespace brannock::logs
