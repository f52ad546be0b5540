// What the installer check needs of the system's files: one form per system,
// so the size check and the hashing are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace halvane::updater::installer_read {

// Opens `path` for reading, keeping no one else out; -1 when it cannot.
int open(const std::filesystem::path& path);
void close(int fd);
// The size of the file behind `fd`, or nothing when it is not a regular file.
std::optional<std::uint64_t> file_size(int fd);
// Reads up to `size` bytes: how many (0 at the end), or nothing on failure.
std::optional<std::size_t> read(int fd, unsigned char* buffer, std::size_t size);

}  // namespace halvane::updater::installer_read
