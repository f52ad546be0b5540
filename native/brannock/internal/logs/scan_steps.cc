/*
 * Carries a log scan from stored checkpoints to the reply's data, one function per step. Stored
 * checkpoints are matched to the collected files, and files are read from their checkpoints on
 * under a shared byte budget. The records are sorted, grouped by session and folded into the
 * stored contexts, from which candidates and generation histories are gathered. Task events are
 * attributed through those, then contradicting or superseded ones are dropped. Several steps move
 * data out of the request or keep views into its text, so that text must outlive them.
 */
#include "logs/scan_steps.h"

#include <algorithm>
#include <deque>
#include <span>

#include "logs/checkpoint_order.h"
#include "logs/collection_ahead.h"
#include "logs/log_reader.h"
#include "logs/record_parser.h"
#include "logs/stored_records.h"
#include "text/view_set.h"

namespace brannock::logs {

namespace {

// At equal times push-notification records sort first, so where two sources report one task event
// under the same key, task_events keeps the push-notification one.
int source_rank(const RawLogRecord& r) { return r.source == "push-notifications" ? 0 : 1; }

// The unit separator keeps neighbouring parts apart, so "ab", "c" and "a", "bc" give different
// keys. Compare only joins of the same number of parts, as a leading empty part adds no separator.
std::string join_unit(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '\x1f';
    out += p;
  }
  return out;
}

void index_by_path(ScanPlan& plan, const std::vector<LogsCheckpoint>& stored) {
  plan.by_path.reserve(stored.size());
  // For a path stored twice the later index replaces the earlier, so the later checkpoint counts;
  // begin_file_reads relies on this to drop the others.
  for (std::size_t i = 0; i < stored.size(); ++i) plan.by_path[stored[i].relative_path] = i;
}

// Places a file's checkpoint: over the stored one where they are updated in
// place, else at the end of `next`.
void place(const ScanPlan& plan, FileReads& reads, const LogFile& file, LogsCheckpoint* stored, LogsCheckpoint c) {
  if (plan.in_place) {
    *stored = std::move(c);
    return;
  }
  if (file.listing_index < reads.listed.size()) {
    reads.listed[file.listing_index] = static_cast<std::uint32_t>(reads.next.size());
  }
  reads.next.push_back(std::move(c));
}

// The stored checkpoint, unchanged.
void keep_stored(const ScanPlan& plan, FileReads& reads, const LogFile& file, LogsCheckpoint* stored) {
  // A file without a stored checkpoint gets none, so a skipped or unreadable new file is read from
  // the start next time.
  if (stored != nullptr && !plan.in_place) place(plan, reads, file, stored, std::move(*stored));
}

void settle(const ScanPlan& plan, FileReads& reads, const LogFile& file, LogsCheckpoint* stored, std::int64_t offset) {
  // An unchanged checkpoint is passed on whole so that its stored bytes can go back as they are;
  // checkpoint_for builds one without stored_text, which is then written from its fields.
  if (checkpoint_stands(file, offset, stored)) {
    keep_stored(plan, reads, file, stored);
  } else {
    place(plan, reads, file, stored, checkpoint_for(file, offset, stored));
  }
}

// The generation in force for `candidate` at `at`.
std::string generation_at(const Gathered& gathered, const std::string& candidate, const Instant& at) {
  const auto found = gathered.histories.find(candidate);
  if (found == gathered.histories.end()) return kUnknownGeneration;
  const std::vector<AttributedGeneration>& history = found->second.history;
  // The history must be sorted by time, as gather_candidates leaves it. The entry before the first
  // later one is in force, its own instant included: with g1 at 10:00 and g2 at 11:00, 10:30 gives
  // g1, 11:00 gives g2 and 9:00 gives the unknown generation.
  const auto after = std::upper_bound(history.begin(), history.end(), at,
                                      [](const Instant& t, const AttributedGeneration& g) { return t < g.at; });
  if (after == history.begin()) return kUnknownGeneration;
  return std::prev(after)->event.generation_id;
}

// The remembered task-event keys: the stored ones, then those of new
// events. They view the request's text or `fresh_`, whose texts stay where
// they are, and go back as they came while nothing is dropped or added.
class RememberedKeys {
 public:
  RememberedKeys(const LogsContext& stored, std::size_t more)
      : known_(stored.seen_task_events.size() + stored.stored_seen.size() + more),
        as_they_came_(!stored.stored_seen.empty() && stored.seen_task_events.empty()) {
    remembered_.reserve(stored.seen_task_events.size() + stored.stored_seen.size() + more);
    for (const std::string& key : stored.seen_task_events) add_stored(key);
    if (stored.seen_task_events.empty()) {
      for (std::string_view key : stored.stored_seen) add_stored(key);
    }
  }

  bool known(std::string_view key) const { return known_.contains(key); }

  void add(std::string key) {
    // A deque does not move its elements when it grows at the end, so the views kept here stay
    // valid; in a vector, a reallocation would leave views of short strings dangling.
    remembered_.push_back(fresh_.emplace_back(std::move(key)));
    known_.insert(remembered_.back());
    as_they_came_ = false;
  }

  // The newest keys, oldest first.
  void write(const LogsContext& stored, LogsContext& out) {
    if (remembered_.size() > kMaxSeenTaskEvents) {
      // The oldest keys go, from the front: 3 over the limit drops the first 3. The list then
      // differs from its stored text and has to be written key by key.
      remembered_.erase(remembered_.begin(), remembered_.end() - static_cast<std::ptrdiff_t>(kMaxSeenTaskEvents));
      as_they_came_ = false;
    }
    // The views may be handed on only when they all point into the request's text. Otherwise some
    // may point into `fresh_`, which ends with this object, so the keys are copied into owned
    // strings.
    if (as_they_came_) {
      out.stored_seen = std::move(remembered_);
      out.stored_seen_text = stored.stored_seen_text;
    } else {
      out.seen_task_events.assign(remembered_.begin(), remembered_.end());
    }
  }

 private:
  void add_stored(std::string_view key) {
    if (key.empty() || !known_.insert(key)) {
      as_they_came_ = false;
      return;
    }
    remembered_.push_back(key);
  }

  std::vector<std::string_view> remembered_;
  std::deque<std::string> fresh_;
  text::ViewSet known_;
  bool as_they_came_;
};

}  // namespace

ScanPlan index_stored_checkpoints(const LogsScanRequest& request) {
  ScanPlan plan;
  plan.targeted = !request.relative_paths.empty();
  // A targeted scan needs lookups by path, so its checkpoints are indexed at once. For a full scan
  // with sorted checkpoints, the index waits until match_stored_checkpoints knows whether one is
  // needed.
  plan.stored_by_path = !plan.targeted && strictly_by_path(request.checkpoints);
  if (!plan.stored_by_path) index_by_path(plan, request.checkpoints);
  return plan;
}

const halvane::Result<CollectedLogFiles>& collect_files(const LogsScanRequest& request, const ScanPlan& plan,
                                                        const fs::FileSystem& fs, CollectionAhead* ahead,
                                                        std::optional<halvane::Result<CollectedLogFiles>>& own) {
  const halvane::Result<CollectedLogFiles>* const early =
      ahead != nullptr && !plan.targeted ? ahead->take(request.folder) : nullptr;
  if (early != nullptr) return *early;
  own.emplace(collect_log_files(fs, request.folder, request.relative_paths));
  return *own;
}

// Updating in place needs stored checkpoints and files to pair off exactly, with the same count
// and the same paths in path order. slot[i] is then the stored position of file i: for files c, a,
// b the path order is 1, 2, 0 and the slots become 2, 0, 1. After a mismatch the half-filled slots
// go unread and the path index is built instead.
void match_stored_checkpoints(ScanPlan& plan, const std::vector<LogsCheckpoint>& stored,
                              const std::vector<LogFile>& files) {
  plan.in_place = plan.stored_by_path && stored.size() == files.size();
  if (plan.in_place) {
    const std::vector<std::uint32_t> by_path = files_by_path(files);
    plan.slot.assign(by_path.size(), kNotListed);
    for (std::size_t k = 0; k < by_path.size() && plan.in_place; ++k) {
      plan.in_place = files[by_path[k]].relative_path == stored[k].relative_path.view();
      plan.slot[by_path[k]] = static_cast<std::uint32_t>(k);
    }
  }
  if (plan.stored_by_path && !plan.in_place) index_by_path(plan, stored);
}

LogsCheckpoint* stored_checkpoint(const ScanPlan& plan, std::vector<LogsCheckpoint>& stored, const LogFile& file,
                                  std::size_t index) {
  if (plan.in_place) return &stored[plan.slot[index]];
  const auto found = plan.by_path.find(file.relative_path);
  return found == plan.by_path.end() ? nullptr : &stored[found->second];
}

bool checkpoint_stands(const LogFile& file, std::int64_t offset, const LogsCheckpoint* previous) {
  if (previous == nullptr || previous->size != file.size || previous->offset != offset ||
      previous->relative_path != file.relative_path || previous->parser_version != kParserVersion) {
    return false;
  }
  char time[kTimeTextCapacity];
  return previous->modified_time ==
         std::string_view(time, format_time_text(Instant::from_unix_ns(file.mtime_ns), time));
}

LogsCheckpoint checkpoint_for(const LogFile& file, std::int64_t offset, LogsCheckpoint* previous) {
  char time[kTimeTextCapacity];
  const std::string_view modified(time, format_time_text(Instant::from_unix_ns(file.mtime_ns), time));
  LogsCheckpoint c;
  // Takes the strings out of `previous` to reuse them, so that checkpoint is spent afterwards;
  // settle therefore compares it before calling this.
  if (previous != nullptr && previous->relative_path == file.relative_path) {
    c.relative_path = std::move(previous->relative_path);
    c.modified_time = std::move(previous->modified_time);
    c.parser_version = std::move(previous->parser_version);
  } else {
    c.relative_path = file.relative_path;
  }
  if (c.modified_time != modified) c.modified_time.assign(modified);
  if (c.parser_version != kParserVersion) c.parser_version = kParserVersion;
  c.size = file.size;
  c.offset = offset;
  return c;
}

bool checkpoint_valid(const LogsCheckpoint& c, const LogFile& file) {
  // A file now shorter than its recorded size or offset no longer holds what was read, and another
  // parser version calls for a fresh reading. For size 500 and offset 480, a file of 600 resumes
  // at 480 while one of 300 starts at 0.
  return c.parser_version == kParserVersion && c.offset >= 0 && file.size >= c.size && file.size >= c.offset;
}

FileReads begin_file_reads(const ScanPlan& plan, const std::vector<LogsCheckpoint>& stored,
                           const CollectedLogFiles& collected) {
  FileReads reads;
  reads.listed.assign(plan.in_place ? 0 : collected.files.size(), kNotListed);
  if (!plan.in_place) reads.next.reserve((plan.targeted ? plan.by_path.size() : 0) + collected.files.size());
  if (!plan.targeted) return reads;
  const std::unordered_set<std::string_view> targets(collected.targeted.begin(), collected.targeted.end());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // A targeted scan carries over the checkpoints of files it did not target. The index holds the
    // last position of each path, so an earlier duplicate fails the test: for one path at 2 and 5,
    // only 5 is copied.
    if (targets.count(stored[i].relative_path) == 0 && plan.by_path.at(stored[i].relative_path) == i) {
      reads.next.push_back(stored[i]);  // a copy: the index still views the stored paths
      reads.next.back().stored_text.text = stored[i].stored_text.text;
    }
  }
  return reads;
}

halvane::Status read_files(const ScanPlan& plan, LogsScanRequest& request, const std::vector<LogFile>& files,
                           const fs::FileSystem& fs, const platform::Clock& clock, FileReads& reads) {
  std::int64_t sequence_base = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const LogFile& file = files[index];
    LogsCheckpoint* const stored = stored_checkpoint(plan, request.checkpoints, file, index);
    if (request.skip_task_files && file.family != "application") {
      keep_stored(plan, reads, file, stored);
      continue;
    }
    std::int64_t start = 0;
    if (stored != nullptr) {
      if (checkpoint_valid(*stored, file)) {
        start = stored->offset;
      } else if (file.family == "application") {
        // The file is to be read again from the start, so the session's stored context is marked
        // to be dropped; folding the same records onto it would add them a second time.
        reads.reset_sessions.insert(file.session_key);
      }
    }
    const std::int64_t remaining = kScanByteBudget - reads.scanned_bytes;
    // With the budget spent the file is not read, but its checkpoint is settled at the unread
    // offset, so the next scan can pick up from there.
    if (remaining <= 0) {
      settle(plan, reads, file, stored, start);
      continue;
    }
    // A file that holds nothing past its checkpoint is not opened: a rescan
    // then costs a stat per file instead of an open, a read and a close.
    AppendScan read;
    read.committed = start;
    if (start < file.size) {
      read = scan_log_append(fs, clock, file, start, sequence_base, std::min(kFileByteLimit, remaining));
    }
    if (read.failed) {
      keep_stored(plan, reads, file, stored);
      continue;
    }
    ++reads.scanned_files;
    reads.scanned_bytes += read.consumed;
    sequence_base += static_cast<std::int64_t>(read.records.size());
    for (RawLogRecord& r : read.records) {
      r.session_key = file.session_key;
      reads.records.push_back(std::move(r));
    }
    // Exactly the limit is allowed; one more fails the scan. Checkpoints of earlier files may
    // already be moved or overwritten by then, so the request cannot be used again after a
    // failure.
    if (reads.records.size() > kMaxRecordsPerScan) return halvane::fail("recognized log event limit exceeded");
    settle(plan, reads, file, stored, read.committed);
  }
  return halvane::Ok{};
}

std::vector<LogsCheckpoint> ordered_checkpoints(const ScanPlan& plan, std::vector<LogsCheckpoint>& stored,
                                                FileReads& reads) {
  // Those updated in place are in that order already.
  if (plan.in_place) return std::move(stored);
  std::vector<LogsCheckpoint> out;
  order_checkpoints(reads.next, reads.listed, plan.targeted, out);
  return out;
}

std::vector<std::size_t> record_order(const std::vector<RawLogRecord>& records) {
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RawLogRecord& x = records[a];
    const RawLogRecord& y = records[b];
    if (x.at != y.at) return x.at < y.at;
    if (source_rank(x) != source_rank(y)) return source_rank(x) < source_rank(y);
    if (x.sequence != y.sequence) return x.sequence < y.sequence;
    return a < b;
  });
  return order;
}

SessionRecords group_by_session(const std::vector<RawLogRecord>& records, const std::vector<std::size_t>& order) {
  SessionRecords grouped;
  for (std::size_t i : order) {
    const RawLogRecord& r = records[i];
    // These point into `records`, which must not grow or move while the groups are in use; walking
    // `order` leaves each session's list in time order.
    grouped.by_session[r.session_key].push_back(&r);
    if (r.kind == RecordKind::kGeneration) {
      // The same three parts, in the same order, are joined in settle_generations to tell a
      // generation read now from one already stored.
      grouped.generations_read.insert(join_unit({r.session_key, r.value, format_time_text(r.at)}));
    }
  }
  return grouped;
}

halvane::Status fold_into_contexts(LogsContext& stored, const std::set<std::string, std::less<>>& reset_sessions,
                                   const SessionRecords& records, LogsContext& out) {
  std::map<std::string, SessionContext>& sessions = out.sessions;
  // Each stored entry moves over whole, in key order, so it goes at the end.
  while (!stored.sessions.empty()) {
    auto entry = stored.sessions.extract(stored.sessions.begin());
    halvane::Result<SessionContext> normalised = append_session_context_records(std::move(entry.mapped()), {});
    if (!normalised) return normalised.error();
    if (reset_sessions.count(entry.key()) != 0) continue;
    entry.mapped() = std::move(*normalised);
    sessions.insert(sessions.end(), std::move(entry));
  }

  // Sessions kept as their stored bytes are normal already: those the scan
  // adds to become records, the rest stay as they came.
  out.stored_source = std::move(stored.stored_source);
  // Moved whole, since the kept sessions refer to their events by position; from here on the
  // events must be looked up through `out`, as the call to stored_session_context does.
  out.stored_events = std::move(stored.stored_events);
  out.stored.reserve(stored.stored.size());
  for (const StoredSession& kept : stored.stored) {
    if (reset_sessions.count(kept.key) != 0) continue;
    if (records.by_session.count(kept.key) != 0) {
      sessions.emplace(std::string(kept.key), stored_session_context(out, kept));
    } else {
      out.stored.push_back(kept);
    }
  }

  for (const auto& [key, session_records] : records.by_session) {
    const auto existing = sessions.find(key);
    halvane::Result<SessionContext> folded = append_session_context_records(
        existing == sessions.end() ? SessionContext{} : std::move(existing->second), session_records);
    if (!folded) return folded.error();
    sessions[key] = std::move(*folded);
  }
  return halvane::Ok{};
}

Gathered gather_candidates(const LogsContext& context) {
  // Hashed by candidate key while gathering; the key order is taken once at the end.
  Gathered out;
  out.resolvers.reserve(context.sessions.size());
  SessionCandidates gathered;
  std::vector<AttributedGeneration> attributed;
  const auto merge_session = [&] {
    for (std::size_t i = 0; i < gathered.count; ++i) {
      const SessionCandidates::Entry& entry = gathered.entries[i];
      auto found = out.evidence.find(entry.key);
      if (found == out.evidence.end()) found = out.evidence.emplace(entry.key, CandidateEvidence{}).first;
      found->second.observe(entry.evidence.label, entry.evidence.first_selected);
      found->second.observe(entry.evidence.label, entry.evidence.last_selected);
    }
    for (AttributedGeneration& g : attributed) {
      Generations& generations = out.histories[g.event.candidate_key];
      // Tracks the latest as a position while entries arrive. The strict comparison lets the first
      // of equal times win: for 10:00, 12:00, 12:00 it stays at 1.
      if (!generations.history.empty() && g.at > generations.history[generations.latest].at) {
        generations.latest = generations.history.size();
      }
      generations.history.push_back(std::move(g));
    }
    attributed.clear();
  };
  const auto kept_session = [&](const StoredSession& view) {
    const auto events = std::span<const StoredEvent>(context.stored_events).subspan(view.first_event, view.event_count);
    gather_session_candidates(events, gathered);
    // Kept sessions get no entry in out.resolvers: fold_into_contexts turned those with new
    // records into owned ones, and task_events looks up only sessions with new records. A resolver
    // is built here only if a generation needs attributing.
    if (std::any_of(events.begin(), events.end(), [](const StoredEvent& e) { return e.kind == "generation"; })) {
      gather_session_generations(view.key, events, StoredSessionResolver(events), attributed);
    }
    merge_session();
  };
  // The records and the sessions kept as views, merged by key.
  auto kept = context.stored.cbegin();
  const auto kept_end = context.stored.cend();
  for (const auto& [key, session] : context.sessions) {
    // Merging by key makes the order in which sessions are seen the same whether a session was
    // kept or rebuilt, and the ties above depend on that order.
    for (; kept != kept_end && kept->key < key; ++kept) kept_session(*kept);
    const SessionResolver& resolver = out.resolvers.try_emplace(key, session.events).first->second;
    gather_session_candidates(std::span<const ContextEvent>(session.events), gathered);
    gather_session_generations(key, std::span<const ContextEvent>(session.events), resolver, attributed);
    merge_session();
  }
  for (; kept != kept_end; ++kept) kept_session(*kept);

  out.latest.reserve(out.histories.size());
  for (auto& [candidate, generations] : out.histories) {
    // Copied before the sort, which could leave the position in `latest` pointing at another
    // entry.
    out.latest.emplace(candidate, generations.history[generations.latest]);
    std::stable_sort(generations.history.begin(), generations.history.end(),
                     [](const AttributedGeneration& a, const AttributedGeneration& b) { return a.at < b.at; });
  }
  return out;
}

void task_events(const LogsContext& stored, const std::vector<RawLogRecord>& records,
                 const std::vector<std::size_t>& order, const Gathered& gathered, LogsScanResult& result) {
  const std::size_t task_records = static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const RawLogRecord& r) { return r.kind == RecordKind::kTask; }));
  RememberedKeys remembered(stored, task_records);
  for (std::size_t i : order) {
    const RawLogRecord& r = records[i];
    if (r.kind != RecordKind::kTask) continue;
    const ResolvedContext resolved = gathered.resolvers.at(r.session_key).with_fallback(r.at);
    // Without a known profile and mode the task cannot be attributed. It is skipped before its key
    // is remembered, so a later reading of it can still count.
    if (resolved.profile_key.empty() || resolved.mode.empty() || resolved.mode == kUnknownMode) continue;
    const std::string candidate = resolved.profile_key + ":" + resolved.mode;
    const std::string occurred_at = format_time_text(r.at);
    // An event id alone identifies an event, whatever else its record says; without one, the key
    // is made from candidate, task, status and time, so the same report met twice counts once.
    std::string key = r.event_id.empty()
                          ? local_task_event_key({"fingerprint", candidate, r.task_id, r.status, occurred_at})
                          : local_task_event_key({"event-id", r.event_id});
    if (remembered.known(key)) continue;
    remembered.add(std::move(key));
    result.events.push_back(LogsTaskEvent{r.task_id, r.status, resolved.profile_key, candidate, resolved.mode,
                                          generation_at(gathered, candidate, r.at), occurred_at, r.source});
  }
  remembered.write(stored, result.context);
}

void drop_contradicting_events(std::vector<LogsTaskEvent>& events) {
  std::map<std::string, std::set<std::string>> statuses;
  for (const LogsTaskEvent& e : events) {
    statuses[join_unit({e.candidate_key, e.task_id, e.occurred_at})].insert(e.status);
  }
  // Every event of a contradicting group goes: when one task has two statuses at one instant
  // neither stays, while one status repeated is no contradiction. The first pass must be complete
  // before any event is erased.
  std::erase_if(events, [&](const LogsTaskEvent& e) {
    return statuses[join_unit({e.candidate_key, e.task_id, e.occurred_at})].size() > 1;
  });
}

std::vector<LogsGenerationEvent> settle_generations(const Gathered& gathered,
                                                    const std::unordered_set<std::string>& generations_read,
                                                    std::vector<LogsTaskEvent>& events) {
  std::vector<LogsGenerationEvent> read_now;
  if (gathered.histories.empty()) return read_now;
  // Only events of a candidate's latest generation stay. Those dated before its first recorded
  // generation carry the unknown one and go too, while a candidate with no history keeps all its
  // events.
  std::erase_if(events, [&](const LogsTaskEvent& e) {
    const auto found = gathered.latest.find(e.candidate_key);
    return found != gathered.latest.end() && found->second.event.generation_id != e.generation_id;
  });
  // In candidate order, which the sort by time keeps for equal times.
  std::vector<const AttributedGeneration*> latest_read;
  for (const auto& [candidate, g] : gathered.latest) {
    if (generations_read.count(join_unit({g.session_key, g.event.generation_id, g.event.occurred_at})) != 0) {
      latest_read.push_back(&g);
    }
  }
  std::sort(latest_read.begin(), latest_read.end(), [](const AttributedGeneration* a, const AttributedGeneration* b) {
    return a->event.candidate_key < b->event.candidate_key;
  });
  for (const AttributedGeneration* g : latest_read) read_now.push_back(g->event);
  std::stable_sort(read_now.begin(), read_now.end(), [](const LogsGenerationEvent& a, const LogsGenerationEvent& b) {
    return a.occurred_at < b.occurred_at;
  });
  return read_now;
}

std::vector<LogsProfileCandidate> profiles_by_key(const std::unordered_map<std::string, CandidateEvidence>& evidence) {
  std::vector<const std::pair<const std::string, CandidateEvidence>*> candidates;
  candidates.reserve(evidence.size());
  for (const auto& entry : evidence) candidates.push_back(&entry);
  // The hash map's order is arbitrary, so entries are sorted by key for a repeatable result;
  // sorting pointers leaves the evidence where it is.
  std::sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::vector<LogsProfileCandidate> profiles;
  profiles.reserve(candidates.size());
  for (const auto* entry : candidates) profiles.push_back(profile_candidate(entry->first, entry->second));
  return profiles;
}

}  // namespace brannock::logs
