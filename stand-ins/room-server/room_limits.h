// Caps the Room server enforces; generous for real use, small enough to bound memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace room {

inline constexpr std::size_t kMaxFrameBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxHttpBodyBytes = std::size_t{16} * 1024;
inline constexpr std::size_t kMaxChatTextUnits = 200;
inline constexpr std::size_t kMaxChatKept = 200;
inline constexpr std::size_t kChatBurst = 8;
inline constexpr std::int64_t kChatWindowMs = 10'000;
inline constexpr std::size_t kMaxMemoUnits = 100;
inline constexpr std::size_t kMaxLabelUnits = 100;
inline constexpr std::size_t kMaxIdBytes = 100;
inline constexpr std::size_t kMaxShortTextBytes = 128;
inline constexpr std::size_t kMaxPointsPerStroke = 1000;
inline constexpr std::size_t kMaxObjectsPerRoom = 500;
inline constexpr std::size_t kMaxStrokePointsPerRoom = 50'000;
inline constexpr std::size_t kMaxPositionBytes = 1024;
// Server-wide defaults; each is a flag of the server program.
inline constexpr std::size_t kMaxConnections = 16'384;
inline constexpr std::size_t kMaxConnectionsPerAddress = 64;
inline constexpr std::size_t kMinHttpConnections = 256;                  // not yet upgraded, whatever the socket cap
inline constexpr std::int64_t kJoinTimeoutMs = 5'000;                    // a socket must hold a seat by then
inline constexpr std::size_t kSendQueueBytes = std::size_t{128} * 1024;  // unsent bytes one socket may hold
inline constexpr std::int64_t kSlowReaderMs = 5'000;  // ... while its peer reads nothing for this long
inline constexpr double kFramesPerSecond = 50;        // sustained incoming frames per socket
inline constexpr double kFrameBurst = 200;
inline constexpr std::int64_t kCloseGraceMs = 5'000;  // a closing peer's time to answer the close
inline constexpr int kRetryAfterSeconds = 5;
inline constexpr std::size_t kMaxSharedTasksPerMember = 200;
inline constexpr std::size_t kMaxRooms = 5000;
inline constexpr std::size_t kMaxBlocked = 100;
inline constexpr int kMinParticipants = 2;
inline constexpr int kMaxParticipants = 20;
inline constexpr std::int64_t kInviteReissueCooldownMs = 60'000;
// Longer than the client's 120 s reconnection window, so a reconnecting member keeps its seat.
inline constexpr std::int64_t kDefaultGraceMs = 150'000;
inline constexpr std::int64_t kEmptyRoomTtlMs = std::int64_t{10} * 60'000;

}  // namespace room
