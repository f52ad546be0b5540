/*
 * Turns one line of JSON into one reply. read_request gathers bytes up to a line feed and decodes
 * them into a Request, handle_request picks the operation by command, and Response writes the
 * result as text. The request text sits behind a shared pointer because the log records decoded
 * from it are views into it. Errors travel as Results until handle_request turns them into failure
 * replies. Large encoded data is handed out as pieces instead of being copied into the reply.
 */
#include "service/service.h"

#include <cstring>

#include "folderdiscovery/folder_discovery.h"
#include "fs/windows_path.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "logs/log_files.h"
#include "logs/scan_logs.h"
#include "logs/scan_request_reader.h"
#include "screenshot/cleanup.h"
#include "screenshot/screenshot_scan.h"
#include "screenshot/validate_directory.h"
#include "watcher/watcher.h"

namespace brannock {

Response Response::success(std::string command, json::Value data) {
  Response r;
  r.ok = true;
  r.command = std::move(command);
  r.data = std::move(data);
  return r;
}

Response Response::failure(std::string command, std::string_view error) {
  Response r;
  r.command = std::move(command);
  // An error of white space alone becomes empty, and encode then leaves the member out.
  r.error = std::string(utf8::trim_space(error));
  return r;
}

// Data is written last, after error and canceled. line_pieces relies on that order when it appends
// the data to a head encoded without any.
std::string Response::encode() const {
  std::string out;
  // Room for an encoded reply and the line feed the caller adds, so a large
  // reply is copied once.
  const bool encoded = ok && data && data->kind() == json::Value::Kind::kEncoded;
  // The fixed text with each optional member comes to about 60 bytes, so 64 covers it; escapes in
  // the strings can still make the buffer grow.
  out.reserve(64 + command.size() + error.size() + (encoded ? data->as_encoded().size() : 0));
  out += "{\"ok\":";
  out += ok ? "true" : "false";
  out += ",\"command\":";
  json::write_string(out, command);
  if (!error.empty()) {
    out += ",\"error\":";
    json::write_string(out, error);
  }
  if (canceled) out += ",\"canceled\":true";
  if (ok && data) {
    out += ",\"data\":";
    json::write_to(out, *data);
  }
  out += '}';
  return out;
}

// Gives the reply line as views to be written in order. They point into scratch and into this
// response's data, so both must stay unchanged until the pieces are written. For encoded data the
// first piece is, for example, {"ok":true,"command":"scan-logs","data": and the last is the
// closing brace with the line feed. Other replies are a single piece.
std::vector<std::string_view> Response::line_pieces(std::string& scratch) const {
  if (ok && data && data->kind() == json::Value::Kind::kEncoded) {
    Response head;  // everything but the data, which is not copied
    head.ok = ok;
    head.command = command;
    head.error = error;
    head.canceled = canceled;
    scratch = head.encode();
    scratch.pop_back();  // the closing brace comes after the data
    scratch += ",\"data\":";
    // From here on scratch must not change, as the first piece views it.
    std::vector<std::string_view> pieces{scratch};
    for (std::string_view piece : data->as_encoded().pieces()) pieces.push_back(piece);
    pieces.push_back("}\n");
    return pieces;
  }
  scratch = encode();
  scratch += '\n';
  return {scratch};
}

namespace {

// Whether a request's first bytes open a "scan-logs" request: the command is
// its first member, as the shell writes members in key order.
bool opens_log_scan(std::string_view head) {
  // The head may stop in the middle of a value. This reader is separate from the one that decodes
  // the request, so an error here is dropped and the answer is just false.
  json::Reader reader(head);
  bool scan = false;
  reader.object([&](const std::string& name) {
    std::string command;
    // A request with some other first member also gives false. That only skips the early callback;
    // decoding accepts members in other orders.
    scan = json::key_matches(name, "command") && reader.string(command) && command == "scan-logs";
    return false;  // the first member decides
  });
  return scan;
}

}  // namespace

// Reads one request, ended by a line feed or by the end of input. on_large and on_log_scan run at
// most once each, while bytes are still arriving; a line whose line feed comes with the first read
// triggers neither. on_line gets the whole line before it is decoded.
halvane::Result<Request> read_request(ByteSource& input, const std::function<void()>& on_large,
                                      const std::function<void()>& on_log_scan,
                                      const std::function<void(std::string_view)>& on_line) {
  // One byte over the maximum, so the loop can stop early and the length still shows that the
  // request is too long. The line feed counts towards the length.
  constexpr std::size_t kLimit = kMaxIPCRequestBytes + 1;
  // Reads land in one reused buffer and only the bytes received are kept, so
  // a request that trickles in costs what it carries, not a cleared chunk per read.
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  std::string line;
  bool large = false;
  // Long enough to hold {"command":"scan-logs", with some white space.
  constexpr std::size_t kHead = 64;
  bool head_seen = false;
  std::optional<halvane::Error> read_error;
  while (line.size() < kLimit) {
    // Capped at the room left, so line does not grow past kLimit.
    auto got = input.read(chunk.get(), std::min(kChunk, kLimit - line.size()));
    if (!got.ok()) {
      read_error = got.error();
      break;
    }
    // End of input: what has been gathered is decoded even without a line feed.
    if (*got == 0) break;
    const char* lf = static_cast<const char*>(std::memchr(chunk.get(), '\n', *got));
    if (lf != nullptr) {
      line.append(chunk.get(), static_cast<std::size_t>(lf - chunk.get()) + 1);  // nothing after it is examined
      break;
    }
    line.append(chunk.get(), *got);
    if (!large && line.size() >= kChunk) {
      large = true;
      if (on_large) on_large();
      // Reserved, not written: only the pages a request fills are ever
      // touched, and a large one is not copied as it grows.
      line.reserve(std::size_t{4} << 20);
    }
    // Looked at once, as soon as 64 bytes are there; later bytes do not change the answer.
    if (!head_seen && line.size() >= kHead) {
      head_seen = true;
      if (on_log_scan && opens_log_scan(line)) on_log_scan();
    }
  }
  if (line.size() > kMaxIPCRequestBytes) {
    return halvane::fail("local-core request exceeds " + std::to_string(kMaxIPCRequestBytes) + " bytes");
  }
  // A read that failed part way drops the bytes gathered, so a cut-off request is not decoded.
  if (read_error) return *read_error;
  // The view holds only during the call, because the string is moved from next.
  if (on_line) on_line(line);
  // Moved, not copied: the stored records of a scan request view this text.
  auto text = std::make_shared<const std::string>(std::move(line));
  std::string_view trimmed = utf8::trim_space(*text);
  if (trimmed.empty()) return halvane::fail("local-core request is empty");
  return decode_request_text(text, trimmed);
}

halvane::Result<Request> decode_request(std::string_view trimmed) {
  // Copied, since the log records may outlive the caller's view.
  auto text = std::make_shared<const std::string>(trimmed);
  return decode_request_text(text, *text);
}

// Both callers pass a trimmed view that lies inside *text. The shared pointer goes on to the log
// request, so the text lives as long as the records that view it.
halvane::Result<Request> decode_request_text(const std::shared_ptr<const std::string>& text, std::string_view trimmed) {
  json::Reader reader(trimmed);
  json::MemberReader members(reader);
  Request request;
  const std::optional<json::Reader::Kind> kind = reader.peek();
  if (!kind) return halvane::fail(reader.error());
  if (*kind == json::Reader::Kind::kNull) {
    // The rest of the text is checked first, so malformed JSON is reported as such before the
    // missing command. The branch for other non-objects does the same.
    if (!reader.null_value() || !reader.finish()) return halvane::fail(reader.error());
    return halvane::fail("command is required");
  }
  if (*kind != json::Reader::Kind::kObject) {
    if (!reader.skip() || !reader.finish()) return halvane::fail(reader.error());
    return halvane::fail("request must be a JSON object");
  }
  struct StringField {
    std::string_view key;
    std::string* target;
  };
  const StringField strings[] = {{"command", &request.command}, {"kind", &request.kind},
                                 {"folder", &request.folder},   {"initialFolder", &request.initial_folder},
                                 {"mapId", &request.map_id},    {"baselineKey", &request.baseline_key}};
  const bool read = reader.object([&](const std::string& name) {
    for (const StringField& field : strings) {
      if (json::key_matches(name, field.key)) return members.string(field.key, *field.target);
    }
    if (json::key_matches(name, "names")) return members.strings("names", request.names);
    if (json::key_matches(name, "timeoutMs")) return members.int64("timeoutMs", request.timeout_ms);
    if (json::key_matches(name, "logs")) {
      const std::optional<json::Reader::Kind> logs = reader.peek();
      if (!logs) return false;
      // With a repeated "logs" member the later one counts, and a null clears an earlier one.
      request.logs.reset();
      if (*logs == json::Reader::Kind::kNull) return reader.null_value();
      if (*logs != json::Reader::Kind::kObject) return members.mismatch("logs", "an object", *logs);
      // A log request that is well-formed JSON but not acceptable is stored with its error, and
      // decoding goes on. handle_request reports it, and only for scan-logs. Broken JSON stops the
      // read here.
      request.logs = logs::read_logs_scan_request(reader, text);
      return !reader.failed();
    }
    // Unknown members are passed over, not refused.
    return reader.skip();
  });
  if (read) reader.finish();
  if (std::optional<halvane::Error> fault = members.fault()) return *fault;
  // Only the test is trimmed. A command with spaces around it is kept as sent and later matches
  // none of the names.
  if (utf8::trim_space(request.command).empty()) return halvane::fail("command is required");
  return request;
}

std::string_view pick_folder_title(std::string_view kind) {
  if (kind == "screenshots") return "Escape from Tarkov Screenshots folder";
  if (kind == "logs") return "Escape from Tarkov Logs folder";
  return "EFT folder";
}

// A value outside 1000 to 60000 is replaced by the default, not moved to the nearest bound: 500
// gives 30000, and so does 90000.
std::int64_t wait_timeout_ms(std::int64_t requested) {
  return requested >= 1000 && requested <= 60000 ? requested : 30000;
}

namespace {

json::Value folder_data(const std::string& folder) {
  std::map<std::string, json::Value> entries;
  entries.emplace("folder", folder);
  return json::Value::table(std::move(entries));
}

// An empty class means the name is not a log file. The folder watcher takes this as its name test.
bool is_log_file(std::string_view name) { return !logs::classify_log_file(name).empty(); }

json::Value capabilities() {
  json::Value data = json::Value::object();
  data.set("canReadLogs", true)
      .set("canWatchScreenshots", true)
      .set("canDeleteScreenshotFile", true)
      .set("canPickNativeFolders", true);
  return data;
}

Response pick_folder(const Request& request, Services& services) {
  const std::string& command = request.command;
  // Refused before a dialog is created, so a bad argument does not open a window.
  if (winpath::has_nul(request.initial_folder)) return Response::failure(command, "invalid argument");
  if (!services.make_folder_dialog) return Response::failure(command, "folder dialog is unavailable");
  auto dialog = services.make_folder_dialog();
  if (!dialog.ok()) return Response::failure(command, dialog.error().message);
  auto picked = (*dialog)->pick(pick_folder_title(request.kind), request.initial_folder);
  if (!picked.ok()) return Response::failure(command, picked.error().message);
  // Cancelling is a success with an empty folder and the canceled flag, which lets the caller tell
  // it from an error. It is tested before validation because no folder was chosen.
  if (picked->canceled) {
    Response r = Response::success(command, folder_data(""));
    r.canceled = true;
    return r;
  }
  // The picked path passes the same check as validate-folder, so both commands return a folder in
  // the same cleaned form.
  auto folder = screenshot::validate_directory(services.files, picked->path);
  if (!folder.ok()) return Response::failure(command, folder.error().message);
  return Response::success(command, folder_data(*folder));
}

}  // namespace

// Takes the request by value so that the log records can be moved out of it.
Response handle_request(Request request, Services& services) {
  const std::string& command = request.command;
  // Turns an operation's Result into a reply. to_data gets the result as an lvalue, which lets the
  // scan-logs converter move the spliced data out instead of copying it.
  auto finish = [&](auto result, auto to_data) {
    if (!result.ok()) return Response::failure(command, result.error().message);
    return Response::success(command, to_data(*result));
  };
  if (command == "capabilities") return Response::success(command, capabilities());
  if (command == "validate-folder") {
    return finish(screenshot::validate_directory(services.files, request.folder), folder_data);
  }
  if (command == "discover-folders") {
    return finish(
        folderdiscovery::discover_folders(request.kind, services.environment, services.registry, services.files),
        [](const auto& list) { return folderdiscovery::to_json(list); });
  }
  if (command == "pick-folder") return pick_folder(request, services);
  if (command == "scan-logs") {
    // A request without logs and one whose logs could not be accepted are told apart; both tests
    // must come before the double dereference below.
    if (!request.logs) return Response::failure(command, "logs scan request is required");
    if (!request.logs->ok()) return Response::failure(command, request.logs->error().message);
    // Only the logs are moved from, so the command that finish refers to stays intact.
    return finish(logs::scan_logs(std::move(**request.logs), services.files, services.clock, services.collection_ahead),
                  [](json::Spliced& data) { return json::Value::encoded(std::move(data)); });
  }
  if (command == "scan-screenshots") {
    return finish(screenshot::scan_screenshots(services.files, services.clock, request.folder, request.map_id,
                                               request.baseline_key, services.settle_delay_ns),
                  [](const auto& r) { return screenshot::to_json(r); });
  }
  if (command == "preview-screenshot-cleanup") {
    return finish(screenshot::preview_screenshot_cleanup(services.files, request.folder),
                  [](const auto& p) { return screenshot::to_json(p); });
  }
  if (command == "delete-screenshots") {
    // An empty list is an error, not a request to delete everything or a success with nothing to
    // do.
    if (request.names.empty()) return Response::failure(command, "explicit cleanup target list is required");
    json::Value failures = json::Value::array();
    // Names that could not be deleted are listed inside a success reply, and a refused folder
    // shows up there as the entry "folder". Callers have to look at failures, not just at ok.
    for (std::string& name : screenshot::delete_recognized_screenshots(services.files, request.folder, request.names)) {
      failures.push(std::move(name));
    }
    std::map<std::string, json::Value> entries;
    entries.emplace("failures", std::move(failures));
    return Response::success(command, json::Value::table(std::move(entries)));
  }
  if (command == "wait-folder-change") {
    // The timeout is brought into range here, so the watcher gets between 1 and 60 seconds.
    return finish(watcher::wait_for_folder_change(request.folder, request.kind, wait_timeout_ms(request.timeout_ms),
                                                  services.files, services.notifier, is_log_file),
                  [](const auto& r) { return watcher::to_json(r); });
  }
  return Response::failure(command, "unsupported local-core command");
}

}  // namespace brannock
