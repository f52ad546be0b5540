// What the stored installer needs of the system's files: one form per system,
// so the writer's queue, hashing and commit order are written once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvane::updater::pending_file {

// The path as the writer keeps it (UTF-8 where the system's narrow form
// could not hold every folder name).
std::string path_text(const std::filesystem::path& p);
bool write_all(int fd, std::string_view data);
// Starts the write-back of bytes already written, so the final flush has
// little left to do; a no-op where the system has no such call.
void start_write_back(int fd, std::uint64_t from, std::uint64_t length);
bool flush(int fd);
bool close(int fd);
// Renames `from` over `to`.
bool replace(const std::string& from, const std::string& to);
void remove(const std::string& path);
// Makes a rename inside `dir` durable where the system needs it.
void sync_folder(const std::string& dir);

}  // namespace halvane::updater::pending_file
