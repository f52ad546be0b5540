// libFuzzer target of the scan request codec: the "logs" member alone, and
// inside a whole request line where its stored records are kept as views of
// the line; no input may crash either, and a member that reads alone reads
// the same records inside.
#include <cstdlib>
#include <memory>
#include <string>

#include "logs/scan_request_reader.h"
#include "logs/stored_records.h"
#include "service/service.h"

namespace {

using namespace brannock;

std::string summary(const logs::LogsScanRequest& r) {
  std::string s = r.folder + '\n' + std::to_string(r.skip_task_files) + '\n';
  for (const logs::LogsCheckpoint& c : r.checkpoints) {
    s += std::string(c.relative_path) + '|' + std::to_string(c.size) + '|' + std::string(c.modified_time) + '|' +
         std::to_string(c.offset) + '|' + std::string(c.parser_version) + '\n';
  }
  for (const std::string& p : r.relative_paths) s += p + '\n';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string logs(reinterpret_cast<const char*>(data), size);
  halvane::Result<logs::LogsScanRequest> alone = logs::decode_logs_scan_request(logs);
  if (alone) logs::respell_stored_state(*alone);

  const auto line = std::make_shared<const std::string>(R"({"command":"scan-logs","logs":)" + logs + "}");
  const halvane::Result<Request> request = decode_request_text(line, *line);
  // Text after the object becomes members of the request: only a member
  // that reads alone must read the same inside.
  if (!alone) return 0;
  if (!request || !request->logs || !*request->logs) std::abort();
  logs::LogsScanRequest inside = **request->logs;
  logs::respell_stored_state(inside);
  if (summary(*alone) != summary(inside)) std::abort();
  return 0;
}
