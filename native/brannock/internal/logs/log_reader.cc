/*
 * Turns the bytes of one log file, from a given offset on, into records and an offset from which a
 * later scan can resume. LineSource reads the file in chunks and cuts it into lines; the scan loop
 * tells headers from continuation lines, passes header messages to the record parser, and gathers
 * the JSON after a notification header in a collector until an object is complete. `position`
 * follows every byte taken, while `out.committed` stays before a notification still being
 * gathered, so that its header is read again next time.
 */
#include "logs/log_reader.h"

#include <algorithm>
#include <cstring>

#include "fs/windows_path.h"
#include "logs/json_collector.h"
#include "logs/record_parser.h"

namespace brannock::logs {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kMinReadChunk = 4096;

// Line splitting with a fixed line capacity: a line longer than the capacity
// is reported as overlong and skipped piece by piece, never held whole.
class LineSource {
 public:
  // kPartial is text at the end of the file without a line feed, kEnd means no bytes are left, and
  // kFailed leaves the cause in error().
  enum class Kind { kLine, kOverlong, kPartial, kEnd, kFailed };

  // `expected_size` (the size at collection) sizes the reads: a read may cost
  // its whole limit even near the end of a file.
  LineSource(const fs::FileSystem& fs, const std::string& path, std::int64_t offset, std::int64_t expected_size)
      : fs_(fs), path_(path), next_read_(offset), expected_size_(expected_size) {}

  // The view points into `buffer_` and holds only until the next call of next() or skip_line(),
  // since a refill moves the bytes. `line` is set for kLine alone.
  Kind next(std::string_view& line) {
    for (;;) {
      const std::size_t available = buffer_.size() - start_;
      // Searching no further than the line capacity makes the result independent of how much
      // happens to be buffered: a line feed at byte 262,146 counts as overlong even when it is
      // already in memory.
      const std::size_t window = std::min(available, kLineBufferBytes);
      const void* lf = std::memchr(buffer_.data() + start_, '\n', window);
      if (lf != nullptr) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
        line = std::string_view(buffer_.data() + start_, end - start_);
        start_ = end;
        return Kind::kLine;
      }
      // Tested before `eof_`, so a full window without a line feed is overlong even at the end of
      // the file. Nothing is consumed here; the caller must call skip_line() to move on.
      if (available >= kLineBufferBytes) return Kind::kOverlong;
      if (eof_) return available > 0 ? Kind::kPartial : Kind::kEnd;
      if (!fill()) return Kind::kFailed;
    }
  }

  // Drops an overlong line (from its start) through its line feed; returns the
  // bytes dropped and sets `at_end` when the file ended first.
  std::optional<std::int64_t> skip_line(bool& at_end) {
    std::int64_t skipped = 0;
    at_end = false;
    for (;;) {
      const std::size_t available = buffer_.size() - start_;
      const void* lf = std::memchr(buffer_.data() + start_, '\n', available);
      if (lf != nullptr) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
        skipped += static_cast<std::int64_t>(end - start_);
        start_ = end;
        return skipped;
      }
      skipped += static_cast<std::int64_t>(available);
      // Marking the whole buffer as used lets fill() erase it, so memory does not grow with the
      // length of the skipped line.
      start_ = buffer_.size();
      if (eof_) {
        at_end = true;
        return skipped;
      }
      if (!fill()) return std::nullopt;
    }
  }

  const halvane::Error& error() const { return error_; }

 private:
  bool fill() {
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    const std::int64_t left = expected_size_ - next_read_;
    // With 3,000,000 bytes left this asks for 1,048,576, with 100 left for 4,096. Past the
    // expected size it keeps asking for 4,096, so lines appended since collection are read too.
    const std::size_t want =
        left <= 0 ? kMinReadChunk : std::clamp(static_cast<std::size_t>(left), kMinReadChunk, kReadChunk);
    halvane::Result<std::string> chunk = fs_.read(path_, next_read_, want);
    if (!chunk) {
      error_ = chunk.error();
      return false;
    }
    // Only an empty read marks the end; a short one does not. It returns true so that the caller's
    // loop goes round once more and judges the remaining bytes with `eof_` set.
    if (chunk->empty()) {
      eof_ = true;
      return true;
    }
    next_read_ += static_cast<std::int64_t>(chunk->size());
    buffer_ += *chunk;
    return true;
  }

  const fs::FileSystem& fs_;
  const std::string& path_;
  std::int64_t next_read_;
  std::int64_t expected_size_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
  halvane::Error error_;
};

}  // namespace

AppendScan scan_log_append(const fs::FileSystem& fs, const platform::Clock& clock, const LogFile& file,
                           std::int64_t offset, std::int64_t sequence_start, std::int64_t byte_limit) {
  AppendScan out;
  out.committed = offset;
  if (offset < 0) {
    out.failed = true;
    out.error = "invalid read offset";
    return out;
  }
  LineSource source(fs, file.path, offset, file.size);
  std::int64_t position = offset;
  std::int64_t sequence = sequence_start;
  // True from a notification header until its object completes or something cuts it off. While it
  // is true, `out.committed` is held at the start of that header.
  bool pending = false;
  Instant pending_at;
  JsonCollector collector;

  // Moves `out` away, so it may only be called as the final return. After a failure the records
  // and the offset committed so far are still handed back.
  const auto finish = [&](const halvane::Error* error) {
    out.consumed = out.committed - offset;
    if (error != nullptr) {
      out.failed = true;
      out.error = error->message;
    }
    return std::move(out);
  };
  const auto emit_task = [&](const std::string& object, const Instant& at) {
    // `sequence` is still that of the notification's header, because any later header ends the
    // notification before raising it. An object that yields no task is consumed without a record.
    if (std::optional<RawLogRecord> task = task_event_from_json(object, file.family, at, sequence)) {
      out.records.push_back(std::move(*task));
    }
  };

  for (;;) {
    const std::int64_t line_start = position;
    std::string_view line;
    const LineSource::Kind kind = source.next(line);
    if (kind == LineSource::Kind::kFailed) return finish(&source.error());
    if (kind == LineSource::Kind::kEnd || kind == LineSource::Kind::kPartial) break;
    if (kind == LineSource::Kind::kOverlong) {
      bool at_end = false;
      const std::optional<std::int64_t> skipped = source.skip_line(at_end);
      collector.reset();
      if (!skipped) {
        // The overlong line will be read again from its start, but a notification pending before
        // it is given up and counts as consumed.
        out.committed = position;
        return finish(&source.error());
      }
      position += *skipped;
      out.committed = position;
      pending = false;
      if (at_end) break;
      continue;  // the byte limit is only tested after ordinary lines
    }

    // Counts the raw bytes, line end included, before "\n" and "\r" are cut off; offsets would
    // drift otherwise.
    position += static_cast<std::int64_t>(line.size());
    line.remove_suffix(1);  // "\n"
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (const std::optional<HeaderLine> header = match_header_line(line)) {
      if (pending) {
        collector.reset();
        out.committed = line_start;  // the abandoned notification is consumed
      }
      pending = false;
      // A header with an impossible timestamp takes no number and opens no notification, so the
      // lines after it are passed over.
      if (const std::optional<Instant> at = parse_log_timestamp(header->timestamp, clock)) {
        ++sequence;
        header_records(file.family, header->message, *at, sequence, out.records);
        if (starts_notification(file.family, header->message)) {
          pending = true;
          pending_at = *at;
          const std::size_t brace = header->message.find('{');
          if (brace != std::string_view::npos) {
            if (std::optional<std::string> object = collector.add(header->message.substr(brace))) {
              emit_task(*object, pending_at);
              pending = false;
            }
          }
        }
      }
    } else if (pending) {
      const std::string_view trimmed = winpath::trim(line);
      // This blank test must come first: it guarantees that trimmed.front() below has a character
      // to read.
      if (!collector.active() && trimmed.empty()) {
        // blank lines between a notification header and its JSON are skipped
      } else if (!collector.active() && trimmed.front() != '{') {
        pending = false;
      } else if (std::optional<std::string> object = collector.add(line)) {
        emit_task(*object, pending_at);
        pending = false;
      }
    }
    if (!pending) out.committed = position;
    // Compares committed bytes, so a scan may overshoot: with 600-byte lines and a limit of 1,000
    // it stops at 1,200.
    if (byte_limit > 0 && !pending && out.committed - offset >= byte_limit) break;
  }
  return finish(nullptr);
}

}  // namespace brannock::logs
