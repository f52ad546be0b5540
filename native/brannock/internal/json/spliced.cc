/*
 * Builds one output from owned text and views into kept strings. Appending first tries to refer to
 * the bytes, which works when they lie by address inside a kept string, and otherwise copies them.
 * Each run records its offset in the owned text, and pieces() weaves both together by those
 * offsets, so text written before a run must not change length afterwards.
 */
#include "json/spliced.h"

#include <cstdint>

namespace brannock::json {

namespace {

// Integers can be compared across unrelated strings, where ordering raw pointers is unspecified.
std::uintptr_t address(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

bool Spliced::held(std::string_view bytes) const {
  for (const std::shared_ptr<const std::string>& source : sources_) {
    if (address(bytes.data()) >= address(source->data()) &&
        address(bytes.data() + bytes.size()) <= address(source->data() + source->size())) {
      return true;
    }
  }
  return false;
}

void Spliced::append(std::string_view bytes) {
  if (!splice(bytes)) text_ += bytes;
}

bool Spliced::splice(std::string_view bytes) {
  if (bytes.empty() || !held(bytes)) return false;
  if (!runs_.empty()) {
    auto& [at, run] = runs_.back();
    const std::string_view since = std::string_view(text_).substr(at);
    const std::uintptr_t run_end = address(run.data() + run.size());
    // With `[1,2]` kept, run `1`, written `,` and then `2`: the address fits and the kept byte is
    // also `,`, so the written comma is dropped and the run becomes `1,2`. The address test comes
    // first, as it shows that the bytes compared lie before `bytes`.
    if (address(bytes.data()) == run_end + since.size() &&
        std::string_view(run.data() + run.size(), since.size()) == since) {
      text_.resize(at);
      run = std::string_view(run.data(), run.size() + since.size() + bytes.size());
      return true;
    }
  }
  runs_.emplace_back(text_.size(), bytes);
  return true;
}

std::size_t Spliced::size() const {
  std::size_t total = text_.size();
  for (const auto& [at, run] : runs_) total += run.size();
  return total;
}

std::vector<std::string_view> Spliced::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(2 * runs_.size() + 1);
  std::size_t from = 0;
  for (const auto& [at, run] : runs_) {
    if (at > from) out.push_back(std::string_view(text_).substr(from, at - from));
    out.push_back(run);
    from = at;
  }
  // An empty object still yields one empty piece. The views last only until the owned text
  // changes.
  if (from < text_.size() || out.empty()) out.push_back(std::string_view(text_).substr(from));
  return out;
}

std::string Spliced::joined() const {
  std::string out;
  out.reserve(size());
  for (std::string_view piece : pieces()) out += piece;
  return out;
}

}  // namespace brannock::json
