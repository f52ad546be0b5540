// Reading a request line that arrives in small pieces, as a pipe delivers it
// when the shell writes faster than it can be read or slower.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "service/service.h"

namespace brannock {
namespace {

class PieceSource : public ByteSource {
 public:
  PieceSource(const std::string& data, std::size_t piece) : data_(data), piece_(piece) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  const std::string& data_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

// A 100 kB request handed over `range(0)` bytes per read.
void BM_ReadRequestInPieces(benchmark::State& state) {
  const std::string line = "{\"command\":\"capabilities\",\"pad\":\"" + std::string(100'000, 'x') + "\"}\n";
  for (auto _ : state) {
    PieceSource source(line, static_cast<std::size_t>(state.range(0)));
    halvane::Result<Request> request = read_request(source);
    if (!request) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_ReadRequestInPieces)->Arg(1)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brannock
