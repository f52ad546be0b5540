// libFuzzer target of the request line reader: the line arrives in pieces of
// any size, is cut at its first line feed and decoded; no input may crash it,
// and reading in pieces must give what decoding the line at once gives.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "json/utf8.h"
#include "service/service.h"

namespace {

using namespace brannock;

class PieceSource : public ByteSource {
 public:
  PieceSource(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, text_.size()});
    std::copy_n(text_.data(), n, buffer);
    text_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view text_;
  std::size_t piece_;
};

// What of a decoded request can be compared.
std::string summary(const halvane::Result<Request>& r) {
  if (!r) return "fault:" + r.error().message;
  std::string s = r->command + '\n' + r->kind + '\n' + r->folder + '\n' + r->map_id + '\n' +
                  std::to_string(r->timeout_ms) + '\n' + std::to_string(r->names.size());
  if (r->logs) s += *r->logs ? "\nlogs:" + (*r->logs)->folder : "\nlogs-fault:" + r->logs->error().message;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t piece = 1 + in.byte() % 64;
  const std::string_view text = in.rest();

  PieceSource source(text, piece);
  std::string line;
  bool line_seen = false;
  const halvane::Result<Request> read = read_request(source, {}, {}, [&](std::string_view whole) {
    line = whole;
    line_seen = true;
  });
  if (!line_seen) return 0;  // over the size limit
  // The line is the input up to and with its first line feed, nothing after it.
  const std::size_t feed = text.find('\n');
  if (line != text.substr(0, feed == std::string_view::npos ? feed : feed + 1)) std::abort();

  // Read in pieces or decoded at once, the request is the same.
  const std::string_view trimmed = utf8::trim_space(line);
  const std::string expected = trimmed.empty() ? "fault:local-core request is empty" : summary(decode_request(trimmed));
  if (summary(read) != expected) std::abort();
  return 0;
}
