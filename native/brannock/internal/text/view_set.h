#pragma once

// A set of texts that live elsewhere, held as views in one flat table: a
// scan's remembered keys run to thousands, and a node apiece for them cost
// more than the rest of a rescan's last step.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace brannock::text {

// The texts must stay where they are while the set lives.
class ViewSet {
 public:
  // Room for `most` texts; never more are put in.
  explicit ViewSet(std::size_t most) {
    std::size_t slots = 16;
    while (slots < most * 2) slots *= 2;
    slots_.assign(slots, std::string_view{});
    used_.assign(slots, false);
  }
  // False when `text` is in the set already.
  bool insert(std::string_view text) {
    std::size_t at = std::hash<std::string_view>{}(text) & (slots_.size() - 1);
    while (used_[at]) {
      if (slots_[at] == text) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    used_[at] = true;
    slots_[at] = text;
    return true;
  }
  bool contains(std::string_view text) const {
    std::size_t at = std::hash<std::string_view>{}(text) & (slots_.size() - 1);
    while (used_[at]) {
      if (slots_[at] == text) return true;
      at = (at + 1) & (slots_.size() - 1);
    }
    return false;
  }

 private:
  std::vector<std::string_view> slots_;
  std::vector<bool> used_;
};

}  // namespace brannock::text
