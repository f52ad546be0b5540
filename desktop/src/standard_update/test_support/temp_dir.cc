/*
 * Supplies the tests with a scratch folder, whole-file reads and writes, base64 and shell
 * commands. TempDir owns its folder from construction to destruction and throws if it cannot
 * create one. Arguments placed in a run_shell command go through shell_quote first, so that spaces
 * and quotes in paths survive the shell.
 */
#include "standard_update/test_support/temp_dir.h"

#include <sodium.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvane::updater::test {

TempDir::TempDir() {
#ifdef _WIN32
  // A fresh name from libsodium's random source; creation fails if it is taken.
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("halvane-updater-" + std::to_string(randombytes_random()));
    // create_directory answers false for a name that exists, and the loop then tries another, up
    // to 16 times.
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("no scratch folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "halvane-updater-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files read-only or folders unwritable; undo that first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the increment that descends into this entry, so a locked folder is opened up in
    // time to be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base64(std::string_view bytes) {
  // The macro's length counts the NUL: 3 input bytes need 4 characters plus 1, and the resize
  // below leaves 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

bool run_shell(const std::string& command) {
  int status = std::system(command.c_str());
#ifdef _WIN32
  return status == 0;
#else
  // A command killed by a signal has no exit code and counts as failed.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace halvane::updater::test
