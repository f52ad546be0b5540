/*
 * Tests the channel from the program's side against real Unix sockets, with the test playing the
 * listener. Listener makes a private directory and a bound socket, and its serve thread sends a
 * first line and can collect what comes back. Later tests change one condition at a time
 * (permissions, file type, owner, script, missing listener) and check the exact refusal text.
 * Threads are joined before their results are read.
 */
#include "bridge/automation_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

namespace halvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AutomationChannel, AskedOnlyByTheFlagAndTheVariableTogether) {
  const std::string flag = std::string(kAutomationFlag);
  // A case with an empty error must succeed, with socket as the expected answer; nullopt there
  // means automation was not asked for. The variable alone is such a case, while the flag alone is
  // an error.
  struct Case {
    std::vector<std::string> args;
    const char* env;
    std::optional<std::string> socket;  // the path asked for
    std::string error;                  // or the refusal
  } cases[] = {
      {{}, nullptr, std::nullopt, ""},
      {{"--other"}, "/run/t/s", std::nullopt, ""},
      {{flag + "/run/t/s"}, "/run/t/s", "/run/t/s", ""},
      {{"--other", flag + "/run/t/s"}, "/run/t/s", "/run/t/s", ""},
      {{flag + "/run/t/s"},
       nullptr,
       std::nullopt,
       "--automation-socket needs HALVANE_AUTOMATION_SOCKET naming the same socket"},
      {{flag + "/run/t/s"},
       "/run/t/other",
       std::nullopt,
       "--automation-socket needs HALVANE_AUTOMATION_SOCKET naming the same socket"},
      {{flag + "/run/t/s", flag + "/run/t/s"}, "/run/t/s", std::nullopt, "--automation-socket given twice"},
      {{flag + "t/s"}, "t/s", std::nullopt, "the automation socket must be a plain absolute path"},
      {{flag + "/run/x/../t/s"}, "/run/x/../t/s", std::nullopt, "the automation socket must be a plain absolute path"},
      {{flag}, "", std::nullopt, "the automation socket must be a plain absolute path"},
  };
  for (const auto& c : cases) {
    auto r = automation_socket_asked(c.args, c.env);
    const std::string label = (c.args.empty() ? "" : c.args.back()) + " / " + (c.env ? c.env : "(unset)");
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << label;
      EXPECT_EQ(r.error().message, c.error) << label;
      continue;
    }
    ASSERT_TRUE(r) << label << ": " << r.error().message;
    // Turns the path into an optional string, so "not asked" and a wrong path both show up in one
    // comparison.
    EXPECT_EQ(r.value() ? std::optional<std::string>(r.value()->string()) : std::nullopt, c.socket) << label;
  }
}

// A private directory with a listening socket in it, as the window tests make.
class Listener {
 public:
  Listener() {
    char dir[] = "/tmp/halvane-automation-XXXXXX";
    // mkdtemp fills in the X characters and creates the directory with mode 0700, which is just
    // what the refusal check demands.
    folder = ::mkdtemp(dir);
    socket_path = folder / "channel";
    listen_fd = bound(socket_path);
    if (listen_fd >= 0 && ::listen(listen_fd, 4) != 0) ADD_FAILURE() << std::strerror(errno);
  }
  ~Listener() {
    if (listen_fd >= 0) ::close(listen_fd);
    fs::remove_all(folder);
  }
  // Binds without listening, and is static so that the test with a foreign listener can do the
  // listening in another process.
  static int bound(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << std::strerror(errno);
    return fd;
  }
  // Accepts one connection and writes `first` to it; then keeps what comes
  // back until the other end closes, or closes at once without `received`.
  std::thread serve(const std::string& first, std::string* received) {
    // first is captured by value because the caller's temporary string is gone before the thread
    // is done. received is a pointer to the caller's string, so it may be read only after the
    // join.
    return std::thread([this, first, received] {
      int c = ::accept(listen_fd, nullptr, nullptr);
      if (c < 0) return;
      (void)!::write(c, first.data(), first.size());
      char buf[4096];
      if (!received) {
        ::close(c);
        return;
      }
      for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
        if (received) received->append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
    });
  }
  void stop_listening() {
    ::close(listen_fd);
    // Marks the descriptor as closed so the destructor does not close it again. The socket file
    // stays in place, so the file checks still pass and the connection itself is what fails.
    listen_fd = -1;
  }

  fs::path folder, socket_path;
  int listen_fd = -1;
};

TEST(AutomationChannel, ReadsTheScriptAndSendsLines) {
  Listener l;
  std::string received;
  std::thread server = l.serve(R"({"script": "main();"})"
                               "\n",
                               &received);
  {
    auto channel = AutomationChannel::open(l.socket_path, 10s);
    ASSERT_TRUE(channel) << channel.error().message;
    EXPECT_EQ(channel.value()->script(), "main();");
    // The line break in the text must arrive escaped, or it would split the message in two.
    EXPECT_TRUE(channel.value()->send({{"op", "log"}, {"text", "a\nb"}}));
    // The explicit length is needed because the literal begins with a NUL byte, which would
    // otherwise make an empty string.
    EXPECT_TRUE(channel.value()->send({{"op", "snapshot"}, {"png", hex_bytes(std::string("\x00\x7f\xff", 3))}}));
  }
  // The inner block has destroyed the channel by now; that closes its socket and ends the server's
  // read loop, so the join returns.
  server.join();
  // Fields come out in alphabetical order because the library's default JSON object is a sorted
  // map.
  EXPECT_EQ(received, "{\"op\":\"log\",\"text\":\"a\\nb\"}\n{\"op\":\"snapshot\",\"png\":\"007fff\"}\n");
}

TEST(AutomationChannel, SendAfterTheTestHasGoneIsFalse) {
  Listener l;
  std::thread server = l.serve(R"({"script": ""})"
                               "\n",
                               nullptr);
  auto channel = AutomationChannel::open(l.socket_path, 10s);
  ASSERT_TRUE(channel) << channel.error().message;
  server.join();  // the test's end is closed
  bool sent = true;
  // Stops at the first failed send; the bound keeps the test finite if sending went on succeeding.
  for (int i = 0; i < 4 && sent; ++i)
    sent = channel.value()->send({{"op", "log"}, {"text", std::string(1 << 16, 'x')}});
  EXPECT_FALSE(sent);
}

// Sockets and directories another user could reach, or that are not what
// they seem, are refused before any connection.
TEST(AutomationChannel, RefusesWhatAnotherUserCouldReach) {
  struct Case {
    const char* name;
    // Alters a fresh Listener and returns the path to try. It may return a path other than the
    // listener's own, as the link, plain file and missing cases do.
    std::function<fs::path(Listener&)> arrange;
    std::string error;
  };
  std::vector<Case> cases = {
      {"group may enter",
       [](Listener& l) {
         // Group execute alone, which lets the group enter but not list the directory, is already
         // enough for a refusal.
         fs::permissions(l.folder, fs::perms::owner_all | fs::perms::group_exec);
         return l.socket_path;
       },
       "others may enter the automation directory (it must be 0700)"},
      {"anyone may enter",
       [](Listener& l) {
         fs::permissions(l.folder, fs::perms::all);
         return l.socket_path;
       },
       "others may enter the automation directory (it must be 0700)"},
      {"sticky",
       [](Listener& l) {
         ::chmod(l.folder.c_str(), 01700);
         return l.socket_path;
       },
       "others may enter the automation directory (it must be 0700)"},
      {"directory through a link",
       [](Listener& l) {
         // The link leads back to the same private directory, so only the fact that it is a link
         // can cause the refusal.
         fs::create_directory_symlink(l.folder, l.folder / "link");
         return l.folder / "link" / "channel";
       },
       "the automation directory is not a directory"},
      {"a plain file",
       [](Listener& l) {
         std::ofstream(l.folder / "file") << "x";
         return l.folder / "file";
       },
       "the automation socket is not a socket"},
      {"missing", [](Listener& l) { return l.folder / "none"; }, "automation socket: No such file or directory"},
  };
  // Giving a file to another user needs root, so these two cases are added only then.
  if (::geteuid() == 0) {
    cases.push_back({"socket of another user",
                     [](Listener& l) {
                       (void)!::chown(l.socket_path.c_str(), 65534, 65534);
                       return l.socket_path;
                     },
                     "the automation socket belongs to another user"});
    cases.push_back({"directory of another user",
                     [](Listener& l) {
                       (void)!::chown(l.folder.c_str(), 65534, 65534);
                       return l.socket_path;
                     },
                     "the automation directory belongs to another user"});
  }
  for (const auto& c : cases) {
    Listener l;
    fs::path socket = c.arrange(l);
    // The placeholder stands for "no refusal", so a case that wrongly passes fails the comparison
    // with a readable text.
    EXPECT_EQ(automation_socket_refusal(socket).value_or("(trusted)"), c.error) << c.name;
    // Opening must give the very same message, which shows that it runs the file check before
    // connecting.
    auto opened = AutomationChannel::open(socket, 1s);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().message, c.error) << c.name;
  }
}

// A listener that runs as another user: the socket file alone looks right.
TEST(AutomationChannel, RefusesAListenerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  char dir[] = "/tmp/halvane-automation-XXXXXX";
  fs::path root = ::mkdtemp(dir);
  fs::path socket = root / "channel";
  int fd = Listener::bound(socket);
  // The child writes one byte once it is listening, so the parent cannot connect too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The socket is bound while still root, so the file keeps the expected owner; the child inherits
  // the descriptor and listens on it after changing user.
  pid_t child = ::fork();
  // The group is dropped before the user, because after setuid the process may no longer change
  // its group.
  if (child == 0) {
    // listen() records who listens.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 1) != 0) _exit(1);
    (void)!::write(ready[1], "r", 1);
    int c = ::accept(fd, nullptr, nullptr);
    const char line[] = "{\"script\": \"\"}\n";
    if (c >= 0) (void)!::write(c, line, sizeof line - 1);
    // _exit leaves without running the test framework's or the parent's clean-up code in the
    // child.
    _exit(0);
  }
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  auto opened = AutomationChannel::open(socket, 5s);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fd);
  fs::remove_all(root);
  // Asserted after the child is reaped and the folder removed, so a failure here leaves neither
  // behind.
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "the automation listener runs as another user");
}

TEST(AutomationChannel, RefusesABadOrMissingScript) {
  struct Case {
    std::string first;
    // When false, the server holds the connection open in silence, so the deadline must end the
    // wait and not the end of the stream.
    bool close_after;
    std::string error;
  } cases[] = {
      {"not json\n", true, "the automation channel's first line is not {\"script\": text}"},
      {"{\"script\": 3}\n", true, "the automation channel's first line is not {\"script\": text}"},
      {"{\"script\": \"x\"", true, "the automation channel closed before its script"},
      {"", false, "no automation script arrived in time"},
  };
  for (const auto& c : cases) {
    Listener l;
    // Capturing by reference works because the thread is joined within the same loop pass.
    std::thread server([&] {
      int s = ::accept(l.listen_fd, nullptr, nullptr);
      (void)!::write(s, c.first.data(), c.first.size());
      if (c.close_after) {
        ::close(s);
        return;
      }
      char b;
      (void)!::read(s, &b, 1);  // until the refusal closes the shell's end
      ::close(s);
    });
    // The short wait bounds the silent case; the others are refused as soon as their bytes or the
    // close arrive.
    auto opened = AutomationChannel::open(l.socket_path, 200ms);
    ASSERT_FALSE(opened) << c.first;
    EXPECT_EQ(opened.error().message, c.error) << c.first;
    server.join();
  }
  // The socket file outlives its listener, so this gets past the file checks and fails at connect.
  Listener gone;
  gone.stop_listening();
  auto refused = AutomationChannel::open(gone.socket_path, 1s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "automation connect: Connection refused");
}

}  // namespace
}  // namespace halvane::shell
