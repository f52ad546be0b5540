// Who may open a Room socket. A global cap and a per-address cap; sockets that have not joined
// yet can never lock joins out, because at the global cap the oldest of them gives way.
// Pure bookkeeping: the server serialises calls and closes what it is told to evict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace room {

struct AdmissionLimits {
  std::size_t max_connections = 0;
  std::size_t max_per_address = 0;  // 0: no per-address cap
};

struct AdmissionTicket {
  std::uint64_t connection = 0;
  std::size_t shard = 0;  // where the socket lives, so an eviction reaches it
};

struct Admitted {
  enum class Verdict { kAdmit, kAddressFull, kServerFull };
  Verdict verdict = Verdict::kAdmit;
  std::optional<AdmissionTicket> evict;  // an unjoined socket to close to make room
};

class Admission {
 public:
  explicit Admission(AdmissionLimits limits) : limits_(limits) {}

  Admitted admit(AdmissionTicket ticket, const std::string& address);
  // False when the socket's slot was given to a newer one meanwhile: the socket has to go.
  bool joined(std::uint64_t connection);
  void released(std::uint64_t connection);  // also fine for an evicted or unknown one

  std::size_t open() const { return entries_.size(); }
  std::size_t unjoined() const { return unjoined_.size(); }

 private:
  struct Entry {
    std::string address;
    std::list<AdmissionTicket>::iterator waiting;  // into unjoined_, while not joined
    bool joined = false;
  };
  void forget(std::unordered_map<std::uint64_t, Entry>::iterator it);

  AdmissionLimits limits_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_map<std::string, std::size_t> per_address_;
  std::list<AdmissionTicket> unjoined_;  // oldest first
};

}  // namespace room
