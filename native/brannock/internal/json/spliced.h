#pragma once

// JSON text written in pieces, runs of which are bytes kept in another text
// (the request whose stored records a reply returns unchanged): those runs
// are referred to, not copied, and two of them with the same bytes between
// them as were written between them become one run.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brannock::json {

class Spliced {
 public:
  Spliced() = default;
  explicit Spliced(std::string text) : text_(std::move(text)) {}

  // What is written; a run spliced in comes after what it holds so far.
  std::string& text() { return text_; }
  // A text whose bytes may be spliced in; it is kept while this lives.
  void keep(std::shared_ptr<const std::string> source) {
    if (source != nullptr) sources_.push_back(std::move(source));
  }
  // Something to free with this, not before: what a reply was made of.
  void hold(std::shared_ptr<const void> spent) { held_.push_back(std::move(spent)); }
  // Appends `bytes`: referred to when they lie in a kept text, else copied.
  void append(std::string_view bytes);
  // Appends `bytes` as a reference when they lie in a kept text; false, and
  // nothing appended, when they do not (or are empty).
  bool splice(std::string_view bytes);

  std::size_t size() const;
  // Everything, in order.
  std::vector<std::string_view> pieces() const;
  std::string joined() const;

 private:
  std::string text_;
  // Each run with the place in `text_` it comes at.
  std::vector<std::pair<std::size_t, std::string_view>> runs_;
  std::vector<std::shared_ptr<const std::string>> sources_;
  std::vector<std::shared_ptr<const void>> held_;

  bool held(std::string_view bytes) const;  // in a kept text
};

}  // namespace brannock::json
