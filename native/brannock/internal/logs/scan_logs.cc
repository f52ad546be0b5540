/*
 * Runs one scan as a fixed chain of steps: stored checkpoints are indexed and matched to the
 * collected files, the files are read into records, the records are folded into session contexts,
 * and events, generations and profiles are derived from those contexts. The first step to fail
 * ends the scan with its error. A second entry point turns the finished result into reply text
 * that can still point into the request's text.
 */
#include "logs/scan_logs.h"

#include <memory>
#include <optional>

#include "logs/scan_reply_writer.h"
#include "logs/scan_steps.h"
#include "logs/stored_records.h"

namespace brannock::logs {

halvane::Result<LogsScanResult> run_log_scan(LogsScanRequest request, const fs::FileSystem& fs,
                                             const platform::Clock& clock, CollectionAhead* ahead) {
  // Indexed, and the stored records respelt, while a collection begun ahead goes on.
  ScanPlan plan = index_stored_checkpoints(request);
  respell_stored_state(request);

  std::optional<halvane::Result<CollectedLogFiles>> own;
  // A reference comes back, so `own` is declared first and outlives it, for a collection that is
  // not held by `ahead`.
  const halvane::Result<CollectedLogFiles>& collected = collect_files(request, plan, fs, ahead, own);
  if (!collected) return collected.error();
  match_stored_checkpoints(plan, request.checkpoints, collected->files);

  FileReads reads = begin_file_reads(plan, request.checkpoints, *collected);
  if (halvane::Status read = read_files(plan, request, collected->files, fs, clock, reads); !read) return read.error();

  LogsScanResult result;
  // Unchanged records go back as bytes of these texts, so the result shares them; the request ends
  // with this call.
  result.source = request.source;
  result.respelt = request.respelt;
  result.scanned_files = reads.scanned_files;
  result.scanned_bytes = reads.scanned_bytes;
  result.checkpoints = ordered_checkpoints(plan, request.checkpoints, reads);

  const std::vector<std::size_t> order = record_order(reads.records);
  const SessionRecords grouped = group_by_session(reads.records, order);
  if (halvane::Status folded = fold_into_contexts(request.context, reads.reset_sessions, grouped, result.context);
      !folded) {
    return folded.error();
  }

  const Gathered gathered = gather_candidates(result.context);
  task_events(request.context, reads.records, order, gathered, result);
  drop_contradicting_events(result.events);
  // Takes the events left after the contradicting ones are dropped, so it has to follow that step.
  result.generations = settle_generations(gathered, grouped.generations_read, result.events);
  result.profiles = profiles_by_key(gathered.evidence);
  return result;
}

halvane::Result<json::Spliced> scan_logs(LogsScanRequest request, const fs::FileSystem& fs,
                                         const platform::Clock& clock, CollectionAhead* ahead) {
  halvane::Result<LogsScanResult> result = run_log_scan(std::move(request), fs, clock, ahead);
  if (!result) return result.error();
  // Freed with the reply once it is written: its thousands of small records
  // take longer to free than to write.
  auto done = std::make_shared<const LogsScanResult>(std::move(*result));
  // Encoded from the shared copy, whose address stays the same when the pointer moves into
  // `spliced`.
  json::Spliced spliced = encode_logs_scan_spliced(*done);
  spliced.hold(std::move(done));
  return spliced;
}

}  // namespace brannock::logs
