// Close codes and reasons the server ends a Room socket with. The client reconnects after any
// of them except 4003, and a reconnection joins again with a fresh state.
#pragma once

#include <cstdint>

namespace room {

inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kClosePolicy = 1008;  // join timeout, message flood
inline constexpr std::uint16_t kCloseTooBig = 1009;
inline constexpr std::uint16_t kCloseTryLater = 1013;  // gave way to a new socket at the cap
inline constexpr std::uint16_t kCloseRemoved = 4003;
inline constexpr std::uint16_t kCloseSlowReader = 4008;

inline constexpr const char* kReasonJoinTimeout = "join timeout";
inline constexpr const char* kReasonFlood = "too many messages";
inline constexpr const char* kReasonServerFull = "server full";
inline constexpr const char* kReasonSlowReader = "send queue full";
inline constexpr const char* kReasonTooBig = "message too big";

}  // namespace room
