#pragma once

// The per-session history of modes, profiles and generations: cleaning a
// stored history, folding new records into it, and resolving what was in
// force at an instant.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"
#include "logs/log_types.h"

namespace brannock::logs {

struct ResolvedContext {
  std::string profile_key;
  std::string profile_label;
  std::string mode = kUnknownMode;
  std::string generation_id;
  bool profile_invalidated_by_mode = false;
};

// Drops events of another kind, empty or oversized values, times that are not
// RFC 3339 and repeats; sorts the rest by instant, then order. Sets `at`.
std::vector<ContextEvent> sanitize_context_events(std::vector<ContextEvent> events);

// Adds the mode, profile and generation records to the session (in the given
// order) and recomputes its summary; with no records it normalises a stored
// context. Fails with "log context event limit exceeded".
halvane::Result<SessionContext> append_session_context_records(SessionContext context,
                                                               const std::vector<const RawLogRecord*>& records);

// The state after walking the events (in list order) up to and including `at`.
ResolvedContext resolve_log_context_at(const std::vector<ContextEvent>& events, const Instant& at);

struct ObservedSession {
  std::map<std::string, std::string> profiles;  // profile key -> label of its last event
  std::vector<std::string> modes;               // distinct, in order of first appearance
};
ObservedSession observed_session_context(const std::vector<ContextEvent>& events);

// Resolution over a sanitised (sorted) event list in logarithmic time: the
// state after every event is computed once, an instant is found by search.
// Over the records of a context or the views of a stored one.
template <class Event>
class BasicSessionResolver {
 public:
  explicit BasicSessionResolver(std::span<const Event> sorted_events);
  explicit BasicSessionResolver(const std::vector<Event>& sorted_events)
      : BasicSessionResolver(std::span<const Event>(sorted_events)) {}
  ResolvedContext at(const Instant& at) const;
  // With the single-profile and single-mode fallback.
  ResolvedContext with_fallback(const Instant& at) const;

 private:
  struct State {
    std::int32_t profile = -1;  // index of the event that set it
    std::int32_t mode = -1;
    std::int32_t generation = -1;
    bool invalidated = false;
  };
  ResolvedContext materialise(const State& state) const;

  std::span<const Event> events_;
  std::vector<State> states_;
  std::int32_t single_profile_ = -1;  // last event of the only profile key
  std::int32_t single_mode_ = -1;     // an event of the only mode value
};
using SessionResolver = BasicSessionResolver<ContextEvent>;
using StoredSessionResolver = BasicSessionResolver<StoredEvent>;

// Whether normalising a stored session would leave it as it is: every event
// of a known kind with a value of an allowed size and an RFC 3339 time (read
// into `at`), no repeats, in order, within the limit, and the summary the
// state after the last event.
bool stored_session_is_normal(std::span<StoredEvent> events, std::string_view profile_key,
                              std::string_view profile_label, std::string_view mode, std::string_view generation_id,
                              bool profile_invalidated_by_mode);

}  // namespace brannock::logs
