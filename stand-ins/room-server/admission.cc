/*
 * Decides whether a new socket gets a slot by keeping three structures in step: a map of
 * connections, a count per address and a list of unjoined tickets. An admitted ticket enters them
 * together. Joining takes it off the list, which puts it beyond eviction; release and eviction
 * both end in forget.
 */
#include "admission.h"

namespace room {

Admitted Admission::admit(AdmissionTicket ticket, const std::string& address) {
  Admitted result;
  auto count = per_address_.find(address);
  // Checked before the global cap, so an address at its own cap is refused without evicting
  // anyone.
  if (limits_.max_per_address != 0 && count != per_address_.end() && count->second >= limits_.max_per_address) {
    result.verdict = Admitted::Verdict::kAddressFull;
    return result;
  }
  if (entries_.size() >= limits_.max_connections) {
    if (unjoined_.empty()) {
      result.verdict = Admitted::Verdict::kServerFull;
      return result;
    }
    // Copied before forget erases the list node it comes from.
    result.evict = unjoined_.front();
    forget(entries_.find(unjoined_.front().connection));
  }
  unjoined_.push_back(ticket);
  entries_[ticket.connection] = Entry{address, std::prev(unjoined_.end()), false};
  ++per_address_[address];
  return result;
}

bool Admission::joined(std::uint64_t connection) {
  auto it = entries_.find(connection);
  if (it == entries_.end()) return false;
  if (it->second.joined) return true;
  unjoined_.erase(it->second.waiting);
  it->second.joined = true;
  return true;
}

void Admission::released(std::uint64_t connection) {
  auto it = entries_.find(connection);
  if (it != entries_.end()) forget(it);
}

void Admission::forget(std::unordered_map<std::uint64_t, Entry>::iterator it) {
  if (!it->second.joined) unjoined_.erase(it->second.waiting);
  auto count = per_address_.find(it->second.address);
  if (count != per_address_.end() && --count->second == 0) per_address_.erase(count);
  entries_.erase(it);
}

}  // namespace room
