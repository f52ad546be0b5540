#include "logs/scan_logs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "logs/candidates.h"
#include "logs/checkpoint_order.h"
#include "logs/collection_ahead.h"
#include "logs/log_files.h"
#include "logs/log_reader.h"
#include "logs/record_parser.h"
#include "logs/scan_codec.h"
#include "logs/session_context.h"
#include "text/view_set.h"

namespace brannock::logs {

namespace {

// Whether the previous checkpoint reads as the file's checkpoint at
// `offset` already: then its stored bytes still stand for it.
bool checkpoint_stands(const LogFile& file, std::int64_t offset, const LogsCheckpoint* previous) {
  if (previous == nullptr || previous->size != file.size || previous->offset != offset ||
      previous->relative_path != file.relative_path || previous->parser_version != kParserVersion) {
    return false;
  }
  char time[kTimeTextCapacity];
  return previous->modified_time ==
         std::string_view(time, format_time_text(Instant::from_unix_ns(file.mtime_ns), time));
}

// The file's new checkpoint; the texts of its previous one are taken over
// where they already read the same, so they cost no allocation.
LogsCheckpoint checkpoint_for(const LogFile& file, std::int64_t offset, LogsCheckpoint* previous) {
  char time[kTimeTextCapacity];
  const std::string_view modified(time, format_time_text(Instant::from_unix_ns(file.mtime_ns), time));
  LogsCheckpoint c;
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
  return c.parser_version == kParserVersion && c.offset >= 0 && file.size >= c.size && file.size >= c.offset;
}

int source_rank(const RawLogRecord& r) { return r.source == "push-notifications" ? 0 : 1; }

std::string join_unit(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '\x1f';
    out += p;
  }
  return out;
}

}  // namespace

Result<LogsScanResult> run_log_scan(LogsScanRequest request, const fs::FileSystem& fs, const platform::Clock& clock,
                                    CollectionAhead* ahead) {
  // 2. Previous checkpoints, by path, the later of two entries for one path
  // winning; the keys view the request's own texts, which stay in place.
  // A rescan mostly finds the very files its checkpoints name, which come
  // distinct and sorted as the last reply wrote them: each is then updated
  // where it lies, and no map is made. Checked first, while a collection
  // begun ahead goes on.
  std::vector<LogsCheckpoint>& stored = request.checkpoints;
  const bool targeted = !request.relative_paths.empty();
  const bool stored_by_path = !targeted && strictly_by_path(stored);
  std::unordered_map<std::string_view, std::size_t> previous;
  const auto map_previous = [&] {
    previous.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) previous[stored[i].relative_path] = i;
  };
  if (!stored_by_path) map_previous();

  // While the folder is walked ahead: the stored records ready to go back.
  respell_stored_state(request);

  // 1. Collect, or take the collection begun ahead when it is of this folder.
  const Result<CollectedLogFiles>* const early = ahead != nullptr && !targeted ? ahead->take(request.folder) : nullptr;
  std::optional<Result<CollectedLogFiles>> own;
  if (early == nullptr) own.emplace(collect_log_files(fs, request.folder, request.relative_paths));
  const Result<CollectedLogFiles>& collected = early != nullptr ? *early : *own;
  if (!collected) return collected.error();

  // Updated in place when the files are those of the stored checkpoints, one
  // for one: `slot` gives each file's checkpoint there.
  std::vector<std::uint32_t> slot;
  bool in_place = stored_by_path && stored.size() == collected->files.size();
  if (in_place) {
    const std::vector<std::uint32_t> by_path = files_by_path(collected->files);
    slot.assign(by_path.size(), kNotListed);
    for (std::size_t k = 0; k < by_path.size() && in_place; ++k) {
      in_place = collected->files[by_path[k]].relative_path == stored[k].relative_path.view();
      slot[by_path[k]] = static_cast<std::uint32_t>(k);
    }
  }
  if (stored_by_path && !in_place) map_previous();

  // 3. The result's starting map.
  // Every path enters the result once: collected files are distinct, and in
  // targeted mode the targets are left out of what passes through. A full
  // scan keeps only the checkpoints of files it collected.
  std::vector<LogsCheckpoint> next;
  if (!in_place) next.reserve((targeted ? previous.size() : 0) + collected->files.size());
  if (targeted) {
    const std::unordered_set<std::string_view> targets(collected->targeted.begin(), collected->targeted.end());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (targets.count(stored[i].relative_path) == 0 && previous.at(stored[i].relative_path) == i) {
        next.push_back(stored[i]);  // a copy: `previous` still views the stored paths
        next.back().stored_text.text = stored[i].stored_text.text;
      }
    }
  }

  // 4. Read each file.
  LogsScanResult result;
  result.source = request.source;
  result.respelt = request.respelt;
  std::vector<RawLogRecord> records;
  std::set<std::string, std::less<>> reset_sessions;
  std::int64_t sequence_base = 0;
  // Where each file's checkpoint sits in `next`, by its place in the walk.
  std::vector<std::uint32_t> listed(in_place ? 0 : collected->files.size(), kNotListed);
  const LogFile* current = nullptr;
  LogsCheckpoint* prior = nullptr;
  const auto place = [&](LogsCheckpoint c) {
    if (in_place) {
      *prior = std::move(c);
      return;
    }
    if (current->listing_index < listed.size())
      listed[current->listing_index] = static_cast<std::uint32_t>(next.size());
    next.push_back(std::move(c));
  };
  // The stored checkpoint, unchanged.
  const auto keep_prior = [&] {
    if (prior != nullptr && !in_place) place(std::move(*prior));
  };
  const auto settle = [&](const LogFile& file, std::int64_t offset) {
    if (checkpoint_stands(file, offset, prior)) {
      keep_prior();
    } else {
      place(checkpoint_for(file, offset, prior));
    }
  };
  for (const LogFile& file : collected->files) {
    current = &file;
    if (in_place) {
      prior = &stored[slot[static_cast<std::size_t>(&file - collected->files.data())]];
    } else {
      const auto found = previous.find(file.relative_path);
      prior = found == previous.end() ? nullptr : &stored[found->second];
    }
    if (request.skip_task_files && file.family != "application") {
      keep_prior();
      continue;
    }
    std::int64_t start = 0;
    if (prior != nullptr) {
      if (checkpoint_valid(*prior, file)) {
        start = prior->offset;
      } else if (file.family == "application") {
        reset_sessions.insert(file.session_key);
      }
    }
    const std::int64_t remaining = kScanByteBudget - result.scanned_bytes;
    if (remaining <= 0) {
      settle(file, start);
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
      keep_prior();
      continue;
    }
    ++result.scanned_files;
    result.scanned_bytes += read.consumed;
    sequence_base += static_cast<std::int64_t>(read.records.size());
    for (RawLogRecord& r : read.records) {
      r.session_key = file.session_key;
      records.push_back(std::move(r));
    }
    if (records.size() > kMaxRecordsPerScan) return fail("recognized log event limit exceeded");
    settle(file, read.committed);
  }

  // 5. Checkpoints, by relative path, sorted through indexes so each record
  // moves once. The walk's order is nearly the path order: placed in it
  // first, the full sort is usually found unnecessary. Those updated in
  // place are in that order already.
  if (in_place) {
    result.checkpoints = std::move(stored);
  } else {
    order_checkpoints(next, listed, targeted, result.checkpoints);
  }

  // 6. One consistent order: instant, push notifications first, sequence, position.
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

  // 7. Stored contexts: every one normalised (its failure fails the scan),
  // then the ones whose application log starts again are dropped.
  std::map<std::string, SessionContext>& sessions = result.context.sessions;
  // Each stored entry moves over whole, in key order, so it goes at the end.
  while (!request.context.sessions.empty()) {
    auto entry = request.context.sessions.extract(request.context.sessions.begin());
    Result<SessionContext> normalised = append_session_context_records(std::move(entry.mapped()), {});
    if (!normalised) return normalised.error();
    if (reset_sessions.count(entry.key()) != 0) continue;
    entry.mapped() = std::move(*normalised);
    sessions.insert(sessions.end(), std::move(entry));
  }

  // 8. Group by session; remember generations read now.
  std::map<std::string, std::vector<const RawLogRecord*>, std::less<>> by_session;
  std::unordered_set<std::string> generations_read;
  for (std::size_t i : order) {
    const RawLogRecord& r = records[i];
    by_session[r.session_key].push_back(&r);
    if (r.kind == RecordKind::Generation) {
      generations_read.insert(join_unit({r.session_key, r.value, format_time_text(r.at)}));
    }
  }

  // Sessions kept as their stored bytes are normal already: those the scan
  // adds to become records, the rest stay as they came.
  result.context.stored_source = std::move(request.context.stored_source);
  result.context.stored_events = std::move(request.context.stored_events);
  result.context.stored.reserve(request.context.stored.size());
  for (const StoredSession& kept : request.context.stored) {
    if (reset_sessions.count(kept.key) != 0) continue;
    if (by_session.count(kept.key) != 0) {
      sessions.emplace(std::string(kept.key), stored_session_context(result.context, kept));
    } else {
      result.context.stored.push_back(kept);
    }
  }

  // 9. Fold into contexts.
  for (const auto& [key, session_records] : by_session) {
    const auto existing = sessions.find(key);
    Result<SessionContext> folded = append_session_context_records(
        existing == sessions.end() ? SessionContext{} : std::move(existing->second), session_records);
    if (!folded) return folded.error();
    sessions[key] = std::move(*folded);
  }

  // 10. Candidates and generation histories over every session, in key
  // order. Hashed by candidate key while gathering; the key order is taken
  // once at the end.
  std::unordered_map<std::string, CandidateEvidence> evidence;
  struct Generations {
    std::vector<AttributedGeneration> history;
    std::size_t latest = 0;  // in `history` as gathered: the first of the latest instant
  };
  std::unordered_map<std::string, Generations> histories;
  std::unordered_map<std::string_view, SessionResolver> resolvers;  // keys view `sessions`, which stays put
  resolvers.reserve(sessions.size());
  SessionCandidates gathered;
  std::vector<AttributedGeneration> attributed;
  const auto merge_session = [&] {
    for (std::size_t i = 0; i < gathered.count; ++i) {
      const SessionCandidates::Entry& entry = gathered.entries[i];
      auto found = evidence.find(entry.key);
      if (found == evidence.end()) found = evidence.emplace(entry.key, CandidateEvidence{}).first;
      found->second.observe(entry.evidence.label, entry.evidence.first_selected);
      found->second.observe(entry.evidence.label, entry.evidence.last_selected);
    }
    for (AttributedGeneration& g : attributed) {
      Generations& generations = histories[g.event.candidate_key];
      if (!generations.history.empty() && g.at > generations.history[generations.latest].at) {
        generations.latest = generations.history.size();
      }
      generations.history.push_back(std::move(g));
    }
    attributed.clear();
  };
  auto kept = result.context.stored.cbegin();
  const auto kept_end = result.context.stored.cend();
  const auto kept_session = [&](const StoredSession& view) {
    const auto events =
        std::span<const StoredEvent>(result.context.stored_events).subspan(view.first_event, view.event_count);
    gather_session_candidates(events, gathered);
    if (std::any_of(events.begin(), events.end(), [](const StoredEvent& e) { return e.kind == "generation"; })) {
      gather_session_generations(view.key, events, StoredSessionResolver(events), attributed);
    }
    merge_session();
  };
  for (const auto& [key, context] : sessions) {
    for (; kept != kept_end && kept->key < key; ++kept) kept_session(*kept);
    const SessionResolver& resolver = resolvers.try_emplace(key, context.events).first->second;
    gather_session_candidates(std::span<const ContextEvent>(context.events), gathered);
    gather_session_generations(key, std::span<const ContextEvent>(context.events), resolver, attributed);
    merge_session();
  }
  for (; kept != kept_end; ++kept) kept_session(*kept);
  std::unordered_map<std::string_view, AttributedGeneration> latest;  // keys view `histories`
  latest.reserve(histories.size());
  for (auto& [candidate, generations] : histories) {
    latest.emplace(candidate, generations.history[generations.latest]);
    std::stable_sort(generations.history.begin(), generations.history.end(),
                     [](const AttributedGeneration& a, const AttributedGeneration& b) { return a.at < b.at; });
  }

  // 11. Task events.
  // The remembered keys view the request's text or `fresh`, whose texts
  // stay where they are. Kept as they came while nothing is dropped or added.
  std::vector<std::string_view> remembered;
  std::deque<std::string> fresh;
  const std::size_t stored_keys = request.context.seen_task_events.size() + request.context.stored_seen.size();
  const std::size_t task_records = static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const RawLogRecord& r) { return r.kind == RecordKind::Task; }));
  remembered.reserve(stored_keys + task_records);
  text::ViewSet known(stored_keys + task_records);
  bool keys_as_they_came = !request.context.stored_seen.empty() && request.context.seen_task_events.empty();
  const auto remember_stored = [&](std::string_view key) {
    if (key.empty() || !known.insert(key)) {
      keys_as_they_came = false;
      return;
    }
    remembered.push_back(key);
  };
  for (const std::string& key : request.context.seen_task_events) remember_stored(key);
  if (request.context.seen_task_events.empty()) {
    for (std::string_view key : request.context.stored_seen) remember_stored(key);
  }
  for (std::size_t i : order) {
    const RawLogRecord& r = records[i];
    if (r.kind != RecordKind::Task) continue;
    const ResolvedContext resolved = resolvers.at(r.session_key).with_fallback(r.at);
    if (resolved.profile_key.empty() || resolved.mode.empty() || resolved.mode == kUnknownMode) {
      continue;
    }
    const std::string candidate = resolved.profile_key + ":" + resolved.mode;
    const std::string occurred_at = format_time_text(r.at);
    std::string key = r.event_id.empty()
                          ? local_task_event_key({"fingerprint", candidate, r.task_id, r.status, occurred_at})
                          : local_task_event_key({"event-id", r.event_id});
    if (known.contains(key)) continue;
    remembered.push_back(fresh.emplace_back(std::move(key)));
    known.insert(remembered.back());
    keys_as_they_came = false;

    std::string generation = kUnknownGeneration;
    const auto found = histories.find(candidate);
    if (found != histories.end()) {
      const std::vector<AttributedGeneration>& history = found->second.history;
      const auto after = std::upper_bound(history.begin(), history.end(), r.at,
                                          [](const Instant& t, const AttributedGeneration& g) { return t < g.at; });
      if (after != history.begin()) generation = std::prev(after)->event.generation_id;
    }
    result.events.push_back(LogsTaskEvent{r.task_id, r.status, resolved.profile_key, candidate, resolved.mode,
                                          std::move(generation), occurred_at, r.source});
  }

  // 12. The newest keys, oldest first.
  if (remembered.size() > kMaxSeenTaskEvents) {
    remembered.erase(remembered.begin(), remembered.end() - static_cast<std::ptrdiff_t>(kMaxSeenTaskEvents));
    keys_as_they_came = false;
  }
  if (keys_as_they_came) {
    result.context.stored_seen = std::move(remembered);
    result.context.stored_seen_text = request.context.stored_seen_text;
  } else {
    result.context.seen_task_events.assign(remembered.begin(), remembered.end());
  }

  // 13. A start and a finish of one task at one instant contradict each other.
  std::map<std::string, std::set<std::string>> statuses;
  for (const LogsTaskEvent& e : result.events) {
    statuses[join_unit({e.candidate_key, e.task_id, e.occurred_at})].insert(e.status);
  }
  std::erase_if(result.events, [&](const LogsTaskEvent& e) {
    return statuses[join_unit({e.candidate_key, e.task_id, e.occurred_at})].size() > 1;
  });

  // 14. Events of superseded generations; generations read by this scan.
  if (!histories.empty()) {
    std::erase_if(result.events, [&](const LogsTaskEvent& e) {
      const auto found = latest.find(e.candidate_key);
      return found != latest.end() && found->second.event.generation_id != e.generation_id;
    });
    // In candidate order, which the sort by time keeps for equal times.
    std::vector<const AttributedGeneration*> read_now;
    for (const auto& [candidate, g] : latest) {
      if (generations_read.count(join_unit({g.session_key, g.event.generation_id, g.event.occurred_at})) != 0) {
        read_now.push_back(&g);
      }
    }
    std::sort(read_now.begin(), read_now.end(), [](const AttributedGeneration* a, const AttributedGeneration* b) {
      return a->event.candidate_key < b->event.candidate_key;
    });
    for (const AttributedGeneration* g : read_now) result.generations.push_back(g->event);
    std::stable_sort(
        result.generations.begin(), result.generations.end(),
        [](const LogsGenerationEvent& a, const LogsGenerationEvent& b) { return a.occurred_at < b.occurred_at; });
  }

  // 15. Profiles, by candidate key.
  std::vector<const std::pair<const std::string, CandidateEvidence>*> candidates;
  candidates.reserve(evidence.size());
  for (const auto& entry : evidence) candidates.push_back(&entry);
  std::sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  result.profiles.reserve(candidates.size());
  for (const auto* entry : candidates) result.profiles.push_back(profile_candidate(entry->first, entry->second));
  return result;
}

Result<json::Spliced> scan_logs(LogsScanRequest request, const fs::FileSystem& fs, const platform::Clock& clock,
                                CollectionAhead* ahead) {
  Result<LogsScanResult> result = run_log_scan(std::move(request), fs, clock, ahead);
  if (!result) return result.error();
  // Freed with the reply once it is written: its thousands of small records
  // take longer to free than to write.
  auto done = std::make_shared<const LogsScanResult>(std::move(*result));
  json::Spliced spliced = encode_logs_scan_spliced(*done);
  spliced.hold(std::move(done));
  return spliced;
}

}  // namespace brannock::logs
