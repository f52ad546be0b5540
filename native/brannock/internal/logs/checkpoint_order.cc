/*
 * Puts files and checkpoints in byte order of their relative paths. The sorting is done on
 * indexes, so the records themselves are moved at most once, and an order that is likely right
 * already is tested before a sort is paid for.
 */
#include "logs/checkpoint_order.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace brannock::logs {

// Comparing neighbours with a strict "less" also rejects duplicates. An empty or single-entry list
// passes.
bool strictly_by_path(const std::vector<LogsCheckpoint>& checkpoints) {
  for (std::size_t i = 1; i < checkpoints.size(); ++i) {
    if (!(checkpoints[i - 1].relative_path.view() < checkpoints[i].relative_path.view())) return false;
  }
  return true;
}

std::vector<std::uint32_t> files_by_path(const std::vector<LogFile>& files) {
  std::vector<std::uint32_t> order(files.size(), kNotListed);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The indexes must form a permutation; one out of range or used twice drops the attempt.
    // Listing indexes 2, 0, 1 give the order 1, 2, 0.
    if (files[i].listing_index >= order.size() || order[files[i].listing_index] != kNotListed) {
      order.clear();  // not a listing's order: sorted from scratch below
      break;
    }
    order[files[i].listing_index] = static_cast<std::uint32_t>(i);
  }
  if (order.size() != files.size()) {
    order.resize(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) { return files[a].relative_path < files[b].relative_path; };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
  return order;
}

void order_checkpoints(std::vector<LogsCheckpoint>& next, const std::vector<std::uint32_t>& listed, bool targeted,
                       std::vector<LogsCheckpoint>& out) {
  std::vector<std::uint32_t> by_path;
  by_path.reserve(next.size());
  // A targeted scan does not use `listed`. Otherwise its entries must be distinct positions in
  // `next`.
  if (!targeted) {
    for (std::uint32_t at : listed) {
      if (at != kNotListed) by_path.push_back(at);
    }
  }
  // The walk did not account for every checkpoint, so its order would lose some; start from the
  // order of `next` instead.
  if (by_path.size() != next.size()) {
    by_path.resize(next.size());
    for (std::size_t i = 0; i < by_path.size(); ++i) by_path[i] = static_cast<std::uint32_t>(i);
  }
  const auto path_before = [&](std::uint32_t a, std::uint32_t b) {
    return next[a].relative_path.view() < next[b].relative_path.view();
  };
  if (!std::is_sorted(by_path.begin(), by_path.end(), path_before)) {
    std::sort(by_path.begin(), by_path.end(), path_before);
  }
  bool in_order = true;
  for (std::size_t i = 0; i < by_path.size() && in_order; ++i) in_order = by_path[i] == i;
  if (in_order) {
    out = std::move(next);  // already in path order: no second copy of every record
    return;
  }
  // `out` should arrive empty: the branch above replaces its contents, while this one appends.
  out.reserve(next.size());
  for (std::uint32_t i : by_path) out.push_back(std::move(next[i]));
}

}  // namespace brannock::logs
