// The folder chooser runs as brannock-folder-dialog beside this program: GTK
// needs the system's shared C library, which this program does without.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "fs/windows_path.h"
#include "system/linux_platform.h"

// The helper is given this program's whole environment, from which a GTK program finds its
// display.
extern char** environ;

namespace brannock::platform {

namespace {

constexpr const char* kHelper = "brannock-folder-dialog";

// The helper beside the running program, never one found through PATH.
halvane::Result<std::string> helper_path() {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return halvane::fail("folder dialog is unavailable: the program's own path is unknown");
  const std::filesystem::path program(std::string(self, static_cast<std::size_t>(n)));
  std::string helper = (program.parent_path() / kHelper).string();
  // Tested when the dialog object is made, so a missing helper is reported before any pick.
  if (access(helper.c_str(), X_OK) != 0)
    return halvane::fail("folder dialog is unavailable: " + std::string(kHelper) + " is missing");
  return helper;
}

// Runs the helper and returns what it wrote.
halvane::Result<std::string> run_helper(const std::string& helper, const std::string& title,
                                        const std::string& initial) {
  int out[2];
  // Close-on-exec keeps both pipe ends from leaking into the helper. The copy made on descriptor 1
  // does not carry the flag and stays open as its standard output.
  if (pipe2(out, O_CLOEXEC) != 0)
    return halvane::fail(std::string("folder dialog is unavailable: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The array only borrows the strings, which must live until posix_spawn returns. An empty
  // initial folder is still passed as an argument, so the positions stay fixed.
  char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(title.c_str()),
                        const_cast<char*>(initial.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or the read loop would never see the end of the pipe.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    // posix_spawn returns its error code, so errno is not consulted here.
    return halvane::fail(std::string("folder dialog is unavailable: ") + std::strerror(spawned));
  }
  std::string reply;
  char buffer[4096];
  while (true) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    // A signal can interrupt the read without ending the reply. Any other error ends the loop and
    // keeps what has arrived so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  // Reaps the helper so that no zombie is left. This comes after the pipe is drained, so a helper
  // with a long reply cannot block on a full pipe. The exit status is not used; pick() judges by
  // the text alone.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return reply;
}

// Each pick starts a new helper process and blocks until it has closed its output and ended.
class HelperFolderDialog : public FolderDialog {
 public:
  HelperFolderDialog(std::string helper, const fs::DriveMap& drives) : helper_(std::move(helper)), drives_(drives) {}

  halvane::Result<PickOutcome> pick(std::string_view title, std::string_view initial_folder) override {
    if (winpath::has_nul(title) || winpath::has_nul(initial_folder)) return halvane::fail("invalid argument");
    std::string initial;
    // A folder that has no native path does not stop the pick; the helper just gets an empty one.
    if (auto native = drives_.to_native(initial_folder); native && !initial_folder.empty()) initial = *native;
    halvane::Result<std::string> reply = run_helper(helper_, std::string(title), initial);
    if (!reply) return reply.error();
    const std::string_view text = *reply;
    if (text.empty())
      return halvane::fail("folder dialog is unavailable: " + std::string(kHelper) + " ended without an answer");
    // The first byte tells the kind of answer and the rest is its text: "S/home/user/Games"
    // selects "/home/user/Games", "F" carries an error message, and "C" means cancelled.
    const std::string_view rest = text.substr(1);
    switch (text.front()) {
      case 'C':
        return PickOutcome{true, ""};
      case 'F':
        return halvane::fail(std::string(rest));
      case 'S': {
        if (rest.empty()) return halvane::fail("selected folder path is empty");
        auto windows = drives_.to_windows(std::string(rest));
        if (!windows) return halvane::fail("selected folder path could not be resolved");
        return PickOutcome{false, *windows};
      }
      default:
        return halvane::fail("folder dialog is unavailable: " + std::string(kHelper) + " gave an unknown answer");
    }
  }

 private:
  std::string helper_;
  // Only a reference, so the drive map must outlive the dialog.
  const fs::DriveMap& drives_;
};

}  // namespace

halvane::Result<std::unique_ptr<FolderDialog>> make_gtk_folder_dialog(const fs::DriveMap& drives) {
  halvane::Result<std::string> helper = helper_path();
  if (!helper) return helper.error();
  return std::unique_ptr<FolderDialog>(std::make_unique<HelperFolderDialog>(std::move(*helper), drives));
}

}  // namespace brannock::platform
