#pragma once

// The steps of a log scan, in the order run_log_scan takes them: index the
// stored checkpoints, collect the files, read each file, order the records,
// fold them into the session contexts, derive candidates, generations and
// task events. Each step takes and gives plain values.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "logs/candidates.h"
#include "logs/log_files.h"
#include "logs/log_types.h"
#include "logs/session_context.h"
#include "platform/clock.h"

namespace brannock::logs {

class CollectionAhead;

// How the stored checkpoints are found again for the collected files.
struct ScanPlan {
  bool targeted = false;  // the request names its files
  // Distinct and in path order, as the last reply wrote them: a rescan
  // mostly finds the very files they name.
  bool stored_by_path = false;
  // Stored checkpoint by path, the later of two entries for one path
  // winning; the keys view the request's own texts, which stay in place.
  // Made only where the files are not matched one for one.
  std::unordered_map<std::string_view, std::size_t> by_path;
  // The collected files are those of the stored checkpoints, one for one:
  // each checkpoint is updated where it lies, `slot[i]` being file i's.
  bool in_place = false;
  std::vector<std::uint32_t> slot;
};

// Indexes the stored checkpoints by path, unless they are by path already.
ScanPlan index_stored_checkpoints(const LogsScanRequest& request);

// The folder's files: the collection begun `ahead` when it is of this
// folder, else one made now into `own`.
const halvane::Result<CollectedLogFiles>& collect_files(const LogsScanRequest& request, const ScanPlan& plan,
                                                        const fs::FileSystem& fs, CollectionAhead* ahead,
                                                        std::optional<halvane::Result<CollectedLogFiles>>& own);

// Matches the collected files with the stored checkpoints: one for one, or
// through the index, which is made now where it was left out.
void match_stored_checkpoints(ScanPlan& plan, const std::vector<LogsCheckpoint>& stored,
                              const std::vector<LogFile>& files);

// The stored checkpoint of the collected file at `index`, or null.
LogsCheckpoint* stored_checkpoint(const ScanPlan& plan, std::vector<LogsCheckpoint>& stored, const LogFile& file,
                                  std::size_t index);

// Whether `previous` reads as the file's checkpoint at `offset` already:
// then its stored bytes still stand for it.
bool checkpoint_stands(const LogFile& file, std::int64_t offset, const LogsCheckpoint* previous);
// The file's new checkpoint; the texts of `previous` are taken over where
// they already read the same, so they cost no allocation.
LogsCheckpoint checkpoint_for(const LogFile& file, std::int64_t offset, LogsCheckpoint* previous);
// Whether reading may go on from the stored checkpoint.
bool checkpoint_valid(const LogsCheckpoint& c, const LogFile& file);

// What reading the files gave.
struct FileReads {
  std::vector<RawLogRecord> records;                  // in reading order, each with its file's session
  std::set<std::string, std::less<>> reset_sessions;  // sessions whose application log starts again
  // The new checkpoints, unless updated in place; `listed` gives where each
  // file of the walk placed its checkpoint there.
  std::vector<LogsCheckpoint> next;
  std::vector<std::uint32_t> listed;
  std::int64_t scanned_files = 0;
  std::int64_t scanned_bytes = 0;
};

// The reads before the first file: in targeted mode the stored checkpoints
// of files not targeted go back unchanged, so every path enters the result
// once; a full scan keeps only the checkpoints of files it collected.
FileReads begin_file_reads(const ScanPlan& plan, const std::vector<LogsCheckpoint>& stored,
                           const CollectedLogFiles& collected);

// Reads what each file holds past its checkpoint, within the byte budgets,
// and places each file's checkpoint. Fails past the record limit.
halvane::Status read_files(const ScanPlan& plan, LogsScanRequest& request, const std::vector<LogFile>& files,
                           const fs::FileSystem& fs, const platform::Clock& clock, FileReads& reads);

// The result's checkpoints, by relative path.
std::vector<LogsCheckpoint> ordered_checkpoints(const ScanPlan& plan, std::vector<LogsCheckpoint>& stored,
                                                FileReads& reads);

// Record indexes in one consistent order: instant, push notifications
// first, sequence, position.
std::vector<std::size_t> record_order(const std::vector<RawLogRecord>& records);

// The records of each session, in record order, and the generations read
// now (session, generation and instant joined).
struct SessionRecords {
  std::map<std::string, std::vector<const RawLogRecord*>, std::less<>> by_session;
  std::unordered_set<std::string> generations_read;
};
SessionRecords group_by_session(const std::vector<RawLogRecord>& records, const std::vector<std::size_t>& order);

// The result's contexts: every stored context normalised (its failure fails
// the scan) and dropped where its application log starts again; stored
// sessions kept as their bytes stay so unless records are added to them;
// then each session's records folded in.
halvane::Status fold_into_contexts(LogsContext& stored, const std::set<std::string, std::less<>>& reset_sessions,
                                   const SessionRecords& records, LogsContext& out);

// A candidate's generations, by instant, and the latest one (the first of
// the latest instant).
struct Generations {
  std::vector<AttributedGeneration> history;
  std::size_t latest = 0;  // in `history` as gathered
};

// Candidates and generation histories over every session, in key order.
struct Gathered {
  std::unordered_map<std::string, CandidateEvidence> evidence;
  std::unordered_map<std::string, Generations> histories;
  std::unordered_map<std::string_view, SessionResolver> resolvers;    // keys view the context's sessions
  std::unordered_map<std::string_view, AttributedGeneration> latest;  // keys view `histories`
};
// The context's sessions must stay in place while the result is used.
Gathered gather_candidates(const LogsContext& context);

// New task events, attributed to a candidate and the generation in force,
// and the remembered keys (the newest, oldest first) written into `result`.
void task_events(const LogsContext& stored, const std::vector<RawLogRecord>& records,
                 const std::vector<std::size_t>& order, const Gathered& gathered, LogsScanResult& result);

// A start and a finish of one task at one instant contradict each other:
// both go.
void drop_contradicting_events(std::vector<LogsTaskEvent>& events);

// Drops events of superseded generations and gives the generations read by
// this scan, by instant.
std::vector<LogsGenerationEvent> settle_generations(const Gathered& gathered,
                                                    const std::unordered_set<std::string>& generations_read,
                                                    std::vector<LogsTaskEvent>& events);

// Profiles, by candidate key.
std::vector<LogsProfileCandidate> profiles_by_key(const std::unordered_map<std::string, CandidateEvidence>& evidence);

}  // namespace brannock::logs
