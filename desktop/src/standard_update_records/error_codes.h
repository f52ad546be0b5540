// The UpdateErrorCode texts of the three update commands.
#pragma once

namespace halvane::updater::code {

// Tests compare these codes by content, some against the literal text and not the constant, so a
// changed text has to be changed there too.
inline constexpr const char* kInvalidAttempt = "invalid-attempt";
inline constexpr const char* kInvalidVersion = "invalid-version";
inline constexpr const char* kNotNewer = "not-newer";
inline constexpr const char* kBusy = "busy";
// Covers the whole storing path: a part that cannot be opened, a failed write or flush, and a
// refused rename give this one code.
inline constexpr const char* kCache = "cache";
// The lock test expects this text while the lock is held elsewhere.
inline constexpr const char* kOtherUpdate = "other-update";
inline constexpr const char* kUnavailable = "unavailable";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kNetwork = "network";
inline constexpr const char* kInvalidResponse = "invalid-response";
inline constexpr const char* kResponseTooLarge = "response-too-large";
inline constexpr const char* kInvalidSignature = "invalid-signature";
inline constexpr const char* kInvalidDescriptor = "invalid-descriptor";
inline constexpr const char* kInvalidHash = "invalid-hash";
inline constexpr const char* kNotPrepared = "not-prepared";
inline constexpr const char* kOtherInstance = "other-instance";
inline constexpr const char* kInstall = "install";

}  // namespace halvane::updater::code
