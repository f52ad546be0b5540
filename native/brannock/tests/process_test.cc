// Runs the built brannock with real pipes, closed and broken streams.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

// kKeepOpen holds the write end until the program has exited, kCloseAfterWrite gives end of file
// after the input, and kClosed starts the program without descriptor 0.
enum class In { kKeepOpen, kCloseAfterWrite, kClosed };
// kClosed starts the program without descriptor 1; kBroken gives it a pipe that has no reader, so
// a write fails with EPIPE.
enum class Out { kPipe, kClosed, kBroken };

// The defaults also stand for a run whose pipes could not be made. An exit_code of -1 alone does
// not tell a signal from that case; `signaled` does.
struct Reply {
  std::string reply;
  int exit_code = -1;
  bool signaled = false;
};

struct Options {
  In in = In::kKeepOpen;
  Out out = Out::kPipe;
  // Added on top of the environment inherited from the test, not in place of it.
  std::map<std::string, std::string> env;
  std::string cwd;
  std::string program = BRANNOCK_PROGRAM;
};

// Starts brannock, writes `input`, and reads one reply line while standard
// input stays open (as the desktop shell keeps it).
Reply run_brannock(const std::string& input, const Options& options = {}) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the spare pipe ends out of the program; dup2 clears the flag on
  // descriptors 0 and 1. If the program inherited the write end of its own input, it would never
  // see end of file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  // Closed before the fork, so neither process holds a read end.
  if (options.out == Out::kBroken) close(out_pipe[0]);
  pid_t pid = fork();
  if (pid == 0) {
    if (options.in == In::kClosed) close(0);
    else dup2(in_pipe[0], 0);
    if (options.out == Out::kClosed) close(1);
    else dup2(out_pipe[1], 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    // 111 and 112 show up as exit codes, so a failed chdir or exec is told apart from an exit of
    // the program.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(111);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE from its first
    // run on. Without this reset later runs would pass even if the program did nothing about the
    // signal.
    signal(SIGPIPE, SIG_DFL);  // the program itself must ignore it
    execl(options.program.c_str(), options.program.c_str(), static_cast<char*>(nullptr));
    _exit(112);
  }
  close(in_pipe[0]);
  // While the parent held this write end, the read below could not report end of file after the
  // program exits without a reply.
  close(out_pipe[1]);
  // The program may exit before it has read all input; the write then fails with an error instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  // A large input does not fit in the pipe, so writes may be partial and block until the program
  // reads. A failed write just ends the loop, and the reply decides the test.
  while (written < input.size()) {
    ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (options.in != In::kKeepOpen) close(in_pipe[1]);
  Reply run;
  if (options.out == Out::kPipe) {
    char buffer[65536];
    // Stops at the first newline but keeps whatever arrived in the same read, so extra output
    // there breaks the comparison.
    while (run.reply.find('\n') == std::string::npos) {
      struct pollfd p = {out_pipe[0], POLLIN, 0};
      // 70 seconds lies above the longest timeoutMs requested in these tests, 20000. The bound
      // starts anew for each read.
      if (poll(&p, 1, 70000) <= 0) {
        kill(pid, SIGKILL);  // a hang shows as a missing reply
        break;
      }
      ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
  }
  int status = 0;
  // With kKeepOpen the write end is still open here, so the program has to exit on its own after
  // the reply, without waiting for end of file.
  waitpid(pid, &status, 0);
  if (options.in == In::kKeepOpen) close(in_pipe[1]);
  run.signaled = WIFSIGNALED(status);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kCapabilities =
    R"({"ok":true,"command":"capabilities","data":{"canReadLogs":true,"canWatchScreenshots":true,)"
    R"("canDeleteScreenshotFile":true,"canPickNativeFolders":true}})"
    "\n";

TEST(Process, RepliesWhileStandardInputStaysOpen) {
  Reply r = run_brannock("{\"command\":\"capabilities\"}\n");
  EXPECT_EQ(r.reply, kCapabilities);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Process, InputShapes) {
  // A reply of "unknown" is a marker, not the expected text: only the start of the answer is
  // compared then.
  struct Case {
    std::string input;
    In in;
    std::string reply;
  };
  // The first case ends at end of file without a newline, and the second shows that one run
  // answers only its first line. The key "COMMAND" is accepted, while the value "Capabilities" is
  // not. A timeoutMs sent as a string and a leading byte order mark both refuse the whole request.
  const Case cases[] = {
      {"{\"command\":\"capabilities\"}", In::kCloseAfterWrite, kCapabilities},
      {"{\"command\":\"capabilities\"}\n{\"command\":\"nope\"}\n", In::kKeepOpen, kCapabilities},
      {"{\"COMMAND\":\"capabilities\"}\n", In::kKeepOpen, kCapabilities},
      {"", In::kCloseAfterWrite, "{\"ok\":false,\"command\":\"unknown\",\"error\":\"local-core request is empty\"}\n"},
      {"   \n", In::kKeepOpen, "{\"ok\":false,\"command\":\"unknown\",\"error\":\"local-core request is empty\"}\n"},
      {"{\"command\":\"Capabilities\"}\n", In::kKeepOpen,
       "{\"ok\":false,\"command\":\"Capabilities\",\"error\":\"unsupported local-core command\"}\n"},
      {"{\"command\":\"capabilities\",\"timeoutMs\":\"5\"}\n", In::kKeepOpen, "unknown"},
      {"\xEF\xBB\xBF{\"command\":\"capabilities\"}\n", In::kKeepOpen, "unknown"},
  };
  for (const Case& c : cases) {
    Options o;
    o.in = c.in;
    Reply r = run_brannock(c.input, o);
    // A refused request still exits 0; the failure is told only in the reply.
    EXPECT_EQ(r.exit_code, 0) << c.input;
    if (c.reply == "unknown") {
      // The error wording after this prefix is left open.
      EXPECT_EQ(r.reply.rfind("{\"ok\":false,\"command\":\"unknown\",\"error\":\"", 0), 0u) << r.reply;
    } else {
      EXPECT_EQ(r.reply, c.reply) << c.input;
    }
  }
}

TEST(Process, OversizedLineIsRefused) {
  // A 64 MiB pad: the line alone passes the limit.
  std::string line = "{\"command\":\"capabilities\",\"pad\":\"";
  // 67108864 is 64 * 1024 * 1024. The 33 bytes before the pad and the 3 after it bring the input
  // to 67108900.
  line.append(67108864, 'x');
  line += "\"}\n";
  Options o;
  o.in = In::kCloseAfterWrite;
  Reply r = run_brannock(line, o);
  EXPECT_EQ(r.reply,
            "{\"ok\":false,\"command\":\"unknown\",\"error\":\"local-core request exceeds 67108864 bytes\"}\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Process, ClosedAndBrokenStreamsStillExitZero) {
  Options closed_in;
  closed_in.in = In::kClosed;
  // Nobody reads the input pipe in this mode, so there is nothing to send. The expected error is
  // the system's text for EBADF.
  Reply r = run_brannock("", closed_in);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.reply.rfind("{\"ok\":false,\"command\":\"unknown\",\"error\":\"Bad file descriptor\"}", 0), 0u)
      << r.reply;

  // No reply is collected in these modes, so the exit status is the whole evidence. A program
  // killed by SIGPIPE would show as signaled.
  for (Out out : {Out::kClosed, Out::kBroken}) {
    Options o;
    o.out = out;
    Reply run = run_brannock("{\"command\":\"capabilities\"}\n", o);
    EXPECT_FALSE(run.signaled);
    EXPECT_EQ(run.exit_code, 0);
  }
}

// Gives the program a temporary directory in place of the Windows drives: C:\Shots is c/Shots
// below it. Every request starts a new process, so only the files carry over from one to the next.
class DriveRootTest : public ::testing::Test {
 protected:
  Reply request(const std::string& line, std::map<std::string, std::string> env = {}) {
    Options o;
    o.env = std::move(env);
    // Assigned after the caller's map is taken, so the fixture's values win over entries of the
    // same name. HOME and XDG_CONFIG_HOME point into the tree to keep the real user's settings
    // out.
    o.env["BRANNOCK_DRIVE_ROOT"] = tmp_.path();
    o.env["HOME"] = tmp_.path() + "/c/Users/me";
    o.env["XDG_CONFIG_HOME"] = tmp_.path() + "/c/Users/me/AppData/Roaming";
    // The test must have created something under c/ first; otherwise chdir fails and the child
    // exits with 111.
    o.cwd = tmp_.path() + "/c";
    return run_brannock(line + "\n", o);
  }
  void set_mtime(const std::string& relative, std::int64_t unix_ns) {
    struct timespec times[2];
    // 1'700'000'000'123'456'700 splits into 1'700'000'000 seconds and 123'456'700 nanoseconds. The
    // time must not be negative, as the remainder would then be no valid tv_nsec.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_ns / 1'000'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(unix_ns % 1'000'000'000);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp_.path() + "/" + relative).c_str(), times, 0), 0);
  }
  brannock::testsupport::TempDir tmp_;
};

TEST_F(DriveRootTest, ValidateFolderAnswersTheCleanedWindowsPath) {
  tmp_.mkdir("c/Games/EFT");
  // Outer spaces, the doubled slash and the trailing slash go, and forward slashes turn into
  // backslashes.
  EXPECT_EQ(request(R"({"command":"validate-folder","folder":" C:/Games//EFT/ "})").reply,
            "{\"ok\":true,\"command\":\"validate-folder\",\"data\":{\"folder\":\"C:\\\\Games\\\\EFT\"}}\n");
  // The lookup ignores case, but the answer keeps the spelling of the request.
  EXPECT_EQ(request(R"({"command":"validate-folder","folder":"c:\\games\\eft"})").reply,
            "{\"ok\":true,\"command\":\"validate-folder\",\"data\":{\"folder\":\"c:\\\\games\\\\eft\"}}\n");
  EXPECT_EQ(request(R"({"command":"validate-folder","folder":""})").reply,
            "{\"ok\":true,\"command\":\"validate-folder\",\"data\":{\"folder\":\".\"}}\n");
  tmp_.mkdir("c/a<b&c");
  EXPECT_EQ(request(R"({"command":"validate-folder","folder":"C:\\a<b&c"})").reply,
            "{\"ok\":true,\"command\":\"validate-folder\",\"data\":{\"folder\":\"C:\\\\a\\u003cb\\u0026c\"}}\n");
  EXPECT_EQ(request(R"({"command":"validate-folder","folder":"Q:\\Games"})").reply,
            "{\"ok\":false,\"command\":\"validate-folder\",\"error\":\"folder is not accessible\"}\n");
}

TEST_F(DriveRootTest, ScanScreenshotsReproducesTheWorkedValues) {
  const std::string name = "2024-05-01[20-15]_0, 1.5, 0_0, 0, 0, 1_12.34 (0).png";
  tmp_.write("c/Shots/" + name, std::string(12345, 'p'));
  // The modification time returns as updatedAt: 1'700'000'000 seconds is 2023-11-14T22:13:20Z, and
  // 123'456'700 ns prints as .1234567 without its trailing zeros.
  set_mtime("c/Shots/" + name, 1'700'000'000'123'456'700);
  // The whole line is compared, so a change in the last digit of a double breaks the test. The x
  // of -1.2246467991473532e-16 is what double arithmetic leaves of the sine of 180 degrees, not a
  // plain 0. The folder holds one file, and both keys are the same hash.
  EXPECT_EQ(
      request(R"({"command":"scan-screenshots","folder":"C:\\Shots","mapId":"customs","baselineKey":"__empty__"})")
          .reply,
      "{\"ok\":true,\"command\":\"scan-screenshots\",\"data\":{\"baselineKey\":"
      "\"e4a776e65bb7520bee356c8f9d838876b1d866cf7f0a7d10199a2361c9cc42ec\",\"recognizedCount\":1,"
      "\"position\":{\"mapId\":\"customs\",\"coordinate\":{\"x\":65.23364485981308,\"y\":56.43382352941176,\"z\":0},"
      "\"direction\":{\"x\":-1.2246467991473532e-16,\"z\":-1,\"yawDegrees\":180},"
      "\"updatedAt\":\"2023-11-14T22:13:20.1234567Z\","
      "\"eventKey\":\"e4a776e65bb7520bee356c8f9d838876b1d866cf7f0a7d10199a2361c9cc42ec\"}}}\n");
}

TEST_F(DriveRootTest, CleanupDeletesOnlyRecognisedNamesInTheFolder) {
  tmp_.write("c/Shots/2024-05-01[20-15] (0).png", "aa");
  tmp_.write("c/2024-05-01[20-15] (0).png", "outside");
  // A directory with a recognised name: the preview must not count it, and the delete must report
  // it as a failure. The preview's total of 2 bytes is the "aa" file alone.
  tmp_.mkdir("c/Shots/2024-05-01[20-16] (0).png");
  EXPECT_EQ(request(R"({"command":"preview-screenshot-cleanup","folder":"C:\\Shots"})").reply,
            "{\"ok\":true,\"command\":\"preview-screenshot-cleanup\",\"data\":{\"count\":1,\"totalBytes\":2,"
            "\"names\":[\"2024-05-01[20-15] (0).png\"]}}\n");
  // Four names are sent and three come back as failures: the one that climbs out of the folder,
  // the directory, and the one with a NUL. The ".PNG" spelling is missing from the failures
  // because it deletes the ".png" file.
  EXPECT_EQ(
      request(R"({"command":"delete-screenshots","folder":"C:\\Shots","names":["..\\2024-05-01[20-15] (0).png",)"
              R"("2024-05-01[20-16] (0).png","2024-05-01[20-15] (0).PNG","a\u0000.png"]})")
          .reply,
      "{\"ok\":true,\"command\":\"delete-screenshots\",\"data\":{\"failures\":[\"..\\\\2024-05-01[20-15] (0).png\","
      "\"2024-05-01[20-16] (0).png\",\"a\\u0000.png\"]}}\n");
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() + "/c/Shots/2024-05-01[20-15] (0).png"));
  // The file outside has the same base name, so it would be gone if the "..\" part had been
  // followed or merely stripped and retried there.
  EXPECT_TRUE(std::filesystem::exists(tmp_.path() + "/c/2024-05-01[20-15] (0).png"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.path() + "/c/Shots/2024-05-01[20-16] (0).png"));
}

TEST_F(DriveRootTest, DiscoveryReadsEnvironmentRegistryLauncherAndDrives) {
  // Each folder can be reached in one way only: D: through the registry's InstallLocation, F:
  // through the launcher's GamesRootDir, C: through a standard location. The source in each reply
  // entry therefore proves which lookup found it, and the order of the entries is part of the
  // check.
  tmp_.mkdir("d/Games/EFT/Logs");
  tmp_.mkdir("f/BSG/Logs");
  tmp_.mkdir("c/Battlestate Games/Escape from Tarkov/Logs");
  tmp_.mkdir("c/Users/me/Documents/Escape from Tarkov/Screenshots");
  tmp_.mkdir("e/Shots");
  tmp_.write("c/Users/me/AppData/Roaming/Battlestate Games/BsgLauncher/settings", R"({"GamesRootDir":"F:\\BSG"})");
  tmp_.write("registry.json",
             R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EFT":)"
             R"({"DisplayName":"Escape From Tarkov","InstallLocation":"D:\\Games\\EFT"}})");
  // The registry file is named by its real path, while the other two values are Windows paths that
  // go through the drive root. "E:/Shots/" comes back cleaned as E:\Shots.
  std::map<std::string, std::string> env = {{"BRANNOCK_REGISTRY_FILE", tmp_.path() + "/registry.json"},
                                            {"EFT_SCREENSHOTS_DIR", "E:/Shots/"},
                                            {"USERPROFILE", "C:\\Users\\me"}};
  EXPECT_EQ(request(R"({"command":"discover-folders","kind":"logs"})", env).reply,
            "{\"ok\":true,\"command\":\"discover-folders\",\"data\":["
            "{\"path\":\"D:\\\\Games\\\\EFT\\\\Logs\",\"source\":\"installation\"},"
            "{\"path\":\"F:\\\\BSG\\\\Logs\",\"source\":\"launcher\"},"
            "{\"path\":\"C:\\\\Battlestate Games\\\\Escape from Tarkov\\\\Logs\",\"source\":\"standard\"}]}\n");
  EXPECT_EQ(request(R"({"command":"discover-folders","kind":"screenshots"})", env).reply,
            "{\"ok\":true,\"command\":\"discover-folders\",\"data\":["
            "{\"path\":\"E:\\\\Shots\",\"source\":\"environment\"},"
            "{\"path\":\"C:\\\\Users\\\\me\\\\Documents\\\\Escape from "
            "Tarkov\\\\Screenshots\",\"source\":\"documents\"}]}\n");
}

TEST_F(DriveRootTest, WaitFolderChangeTimesOutAndSeesRealChanges) {
  tmp_.mkdir("c/Shots");
  auto start = std::chrono::steady_clock::now();
  Reply timeout =
      request(R"({"command":"wait-folder-change","folder":"C:\\Shots","kind":"screenshots","timeoutMs":1000})");
  // Only the lower bound is checked, as a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(timeout.reply,
            "{\"ok\":true,\"command\":\"wait-folder-change\",\"data\":{\"changed\":false,\"relativePaths\":[],"
            "\"rescanRequired\":true}}\n");
  EXPECT_EQ(request(R"({"command":"wait-folder-change","folder":"C:\\Nope","kind":"logs"})").reply,
            "{\"ok\":false,\"command\":\"wait-folder-change\",\"error\":\"folder is not accessible\"}\n");
  // The folder is missing here as well, so the answer shows that the kind is checked first.
  EXPECT_EQ(request(R"({"command":"wait-folder-change","folder":"C:\\Nope","kind":"Logs"})").reply,
            "{\"ok\":false,\"command\":\"wait-folder-change\",\"error\":\"unsupported folder watch kind\"}\n");

  // The tree must exist before the request. If 2024 were created during the wait, the answer would
  // be a rescan without paths instead of this file.
  tmp_.write("c/Logs/2024/application.log", "a\n");
  // Appends until the reply comes, so a slow start of the process cannot miss it.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::ofstream(tmp_.path() + "/c/Logs/2024/application.log", std::ios::app) << "b\n";
    }
  });
  Reply changed = request(R"({"command":"wait-folder-change","folder":"C:\\Logs","kind":"logs","timeoutMs":20000})");
  done = true;
  // Joined before the comparison, because destroying a thread that is still joinable ends the
  // process.
  writer.join();
  EXPECT_EQ(changed.reply,
            "{\"ok\":true,\"command\":\"wait-folder-change\",\"data\":{\"changed\":true,"
            "\"relativePaths\":[\"2024/application.log\"],\"rescanRequired\":false}}\n");
}

// --- the GTK folder dialog under a virtual display ---------------------------

class Xvfb {
 public:
  // The server picks a free display itself and writes its number to the pipe once it accepts clients. A number
  // chosen here could be taken by a test running beside this one between the check and the start: two servers
  // then share the display and the first to stop takes it away from the other. Without -noreset the server
  // resets whenever its last client leaves (each xdotool run), refusing the dialog's connection meanwhile.
  Xvfb() {
    // Each early return leaves display_ empty, which is how the caller learns that no server runs.
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int ready[2];
    // Made without close-on-exec, since the server must inherit the write end to report its
    // number.
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      std::string fd = std::to_string(ready[1]);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-displayfd",
            fd.c_str(), static_cast<char*>(nullptr));
      _exit(1);
    }
    // With this copy left open, a server that exits early would not end the read, and the wait
    // would run to its bound.
    close(ready[1]);
    // The read ends with the number, or with nothing when the server exits; the bound only keeps a hung start
    // from hanging the test, sized for a loaded machine.
    std::string text;
    char buffer[16];
    struct pollfd p = {ready[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
      ssize_t n = read(ready[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    close(ready[0]);
    if (text.find('\n') == std::string::npos) {
      // Without a complete line the number could be cut short, so the server is stopped and the
      // display stays empty.
      stop();
      return;
    }
    // "99\n" becomes ":99".
    display_ = ":" + text.substr(0, text.find('\n'));
  }
  ~Xvfb() { stop(); }
  const std::string& display() const { return display_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      // Cleared so that a second call, from the destructor, does not signal a process that is
      // already reaped.
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a command found through PATH to its end, with its output discarded. Returns its exit code,
// 127 if it could not be started, or -1 if a signal ended it.
int run_command(const std::vector<std::string>& args, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers refer into the child's own copy of `args`, which lives until exec. execvp needs
    // the null entry after them.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs pick-folder under a virtual display while `keys` are sent to the
// window titled `title` (there is no window manager, so focus is set directly).
Reply pick_with_keys(const std::string& request, const std::string& title, const std::string& keys,
                     const std::string& drive_root, const std::string& display) {
  // Presses until the reply comes: on a loaded machine a key sent while the
  // dialog is still being set up can be lost.
  std::atomic<bool> replied{false};
  std::thread presser([&] {
    // The count ends the thread even if no reply comes; 100 rounds with a 200 ms pause last at
    // least 20 seconds.
    for (int i = 0; i < 100 && !replied; ++i) {
      // xdotool reads the name as a regular expression, so the anchors demand the full title. A
      // search that finds no window yet just fails, and the next round tries again.
      run_command(
          {"xdotool", "search", "--name", "^" + title + "$", "windowfocus", "--sync", "key", "--clearmodifiers", keys},
          display);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  Options o;
  // The last two settings keep the dialog away from the accessibility bus and from stored desktop
  // settings.
  o.env = {{"DISPLAY", display},
           {"BRANNOCK_DRIVE_ROOT", drive_root},
           {"NO_AT_BRIDGE", "1"},
           {"GSETTINGS_BACKEND", "memory"}};
  Reply r = run_brannock(request + "\n", o);
  // Set before the join, or the presser would go through its remaining rounds.
  replied = true;
  presser.join();
  return r;
}

TEST(FolderDialog, EscapeCancelsAndSelectAnswersTheCleanedFolder) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
  Xvfb xvfb;
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  brannock::testsupport::TempDir tmp;
  tmp.mkdir("c/Games/EFT");
  // The kind "Logs" gets the general title and "logs" below gets its own. The keys reach only a
  // window with the given title, so a wrong title shows as a missing reply.
  Reply canceled = pick_with_keys(R"({"command":"pick-folder","kind":"Logs","initialFolder":"C:\\Games"})",
                                  "EFT folder", "Escape", tmp.path(), xvfb.display());
  // Cancelling is a success with an extra "canceled" field, which the reply to a chosen folder
  // does not have.
  EXPECT_EQ(canceled.reply, "{\"ok\":true,\"command\":\"pick-folder\",\"canceled\":true,\"data\":{\"folder\":\"\"}}\n");
  EXPECT_EQ(canceled.exit_code, 0);
  // The initial folder is preselected; the Select button's mnemonic takes it.
  Reply chosen = pick_with_keys(R"({"command":"pick-folder","kind":"logs","initialFolder":"C:/Games/EFT/"})",
                                "Escape from Tarkov Logs folder", "alt+s", tmp.path(), xvfb.display());
  EXPECT_EQ(chosen.reply, "{\"ok\":true,\"command\":\"pick-folder\",\"data\":{\"folder\":\"C:\\\\Games\\\\EFT\"}}\n");
}

TEST(FolderDialog, NoDisplayIsAFailureReply) {
  Options o;
  // WAYLAND_DISPLAY is emptied so that the dialog cannot open in the session of whoever runs the
  // test.
  o.env = {{"DISPLAY", ":1999"}, {"WAYLAND_DISPLAY", ""}};
  Reply r = run_brannock(R"({"command":"pick-folder"})"
                         "\n",
                         o);
  // Only the start is compared, as the text after "unavailable" is left open.
  EXPECT_EQ(r.reply.rfind("{\"ok\":false,\"command\":\"pick-folder\",\"error\":\"folder dialog is unavailable", 0), 0u)
      << r.reply;
  EXPECT_EQ(r.exit_code, 0);
}

// The dialog runs from beside the program and nowhere else.
TEST(FolderDialog, AMissingDialogProgramIsAFailureReply) {
  brannock::testsupport::TempDir tmp;
  const std::string alone = tmp.path() + "/brannock";
  std::filesystem::copy_file(BRANNOCK_PROGRAM, alone);
  std::filesystem::permissions(alone, std::filesystem::perms::owner_all);
  Options o;
  o.program = alone;
  // PATH names the directory the program was copied from. The dialog is still reported missing,
  // which shows that PATH is not searched for it.
  o.env = {{"PATH", std::filesystem::path(BRANNOCK_PROGRAM).parent_path().string()}};
  Reply r = run_brannock(R"({"command":"pick-folder"})"
                         "\n",
                         o);
  EXPECT_EQ(r.reply,
            "{\"ok\":false,\"command\":\"pick-folder\",\"error\":\"folder dialog is unavailable: "
            "brannock-folder-dialog is missing\"}\n");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
