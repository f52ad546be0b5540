// Does an installer (in memory, by path, or an open file) match a Descriptor?
// None of these report errors: anything unreadable is no match.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "standard_update_records/records.h"

namespace halvane::updater {

inline constexpr std::size_t kHashChunkBytes = 65536;

bool installer_bytes_match(std::string_view installer, const Descriptor& descriptor);
// The same test for an installer hashed as it streamed by.
bool digest_matches(std::uint64_t length, std::string_view sha256, const Descriptor& descriptor);
bool cached_installer_matches(const std::filesystem::path& path, const Descriptor& descriptor);
// `fd` is freshly opened for reading (positioned at its start).
bool file_matches_descriptor(int fd, std::uint64_t bytes, std::string_view sha256);

}  // namespace halvane::updater
