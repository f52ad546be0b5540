/*
 * Runs a window program under test and measures what it costs. A caller starts Xvfb, opens an
 * AutomationListener, passes both to spawn through the launch environment or arguments, and
 * accepts the program's connection, whose text LineReader splits into lines. The pid from spawn is
 * also the id of a new process group, so stop_group can end the program with its children.
 * TreeSampler reads /proc afresh at every sample, so it has to run while the program is alive.
 * Waiting reaps the child, so its status can be collected only once.
 */
#include "tests/soak/window_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable; spawn reads the inherited environment
// from it.
extern char** environ;

namespace halvane::soak {

namespace {

using Clock = std::chrono::steady_clock;

// One process as read at one moment; ppid is what tree_of uses to link children to parents.
struct ProcStat {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string name;
  unsigned long long ticks = 0;  // utime + stime + cutime + cstime
};

// Returns false when the process has gone or the line is malformed, so callers can skip it. Taking
// the last ')' keeps a name such as "a) b" whole.
bool read_stat(pid_t pid, ProcStat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The name may hold spaces and parentheses: the fields start after the last ')'.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.pid = pid;
  out.name = text.substr(open + 1, close - open - 1);
  // Skips the ')' and the space after it, so that f[0] is the state letter.
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string word; fields >> word && f.size() < 20;) f.push_back(word);
  // Index 14 is the highest one read below, so 15 fields are enough.
  if (f.size() < 15) return false;
  // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
  out.ppid = static_cast<pid_t>(std::stol(f[1]));
  out.ticks = std::stoull(f[11]) + std::stoull(f[12]) + std::stoull(f[13]) + std::stoull(f[14]);
  return true;
}

// The colon in the key makes the match exact. For "VmRSS:   1234 kB" atol skips the blanks and
// stops at the unit, giving 1234. A process that has ended, or one without the field, counts as 0.
long status_kib(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

}  // namespace

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::unique_ptr<Xvfb> Xvfb::start(std::string& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 3);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = Clock::now() + std::chrono::seconds(60);
  // The number may arrive in pieces, so reading goes on until its newline. The 500 ms poll lets
  // the loop notice the 60 second limit even when nothing is written.
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    if (::poll(&p, 1, 500) <= 0) continue;
    char buf[32];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    // End of file means the child ended without reporting a display. It is seen only because the
    // parent has closed its own copy of the write end.
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    error = "Xvfb did not start (is the xvfb package installed?)";
    return nullptr;
  }
  // Drops the newline, so "99\n" becomes display ":99".
  number.pop_back();
  return std::unique_ptr<Xvfb>(new Xvfb(pid, ":" + number));
}

Xvfb::~Xvfb() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A successful wait has already reaped the server. Otherwise SIGKILL, which cannot be caught,
  // lets the blocking waitpid finish.
  if (!wait_for_exit(pid_, std::chrono::seconds(10), status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

// Any failing step leaves fd_ at -1, which ok() reports. mkdtemp creates the directory with access
// for its owner alone.
AutomationListener::AutomationListener() {
  char name[] = "/tmp/halvane-soak-XXXXXX";
  if (!::mkdtemp(name)) return;
  dir_ = name;
  socket_ = dir_ / "channel";
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The struct starts zeroed and the last byte is never written, so the path stays terminated.
  std::strncpy(a.sun_path, socket_.c_str(), sizeof a.sun_path - 1);
  if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0)) {
    ::close(fd_);
    fd_ = -1;
  }
}

AutomationListener::~AutomationListener() {
  if (fd_ >= 0) ::close(fd_);
  // The error_code overload keeps a failed removal from throwing out of the destructor. Removing
  // the directory takes the socket file with it.
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

int AutomationListener::accept_from(pid_t pid, std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  while (Clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    // Short slices of 200 ms alternate between looking for a connection and checking that the
    // program still runs.
    if (::poll(&p, 1, 200) > 0) return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so wait_for_exit or stop_group can still collect
    // its status. With WNOHANG the call also returns 0 when nothing has ended; si_pid then stays
    // 0, hence the second test.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return -1;
    }
  }
  return -1;
}

pid_t spawn(const Launch& launch, std::string& error) {
  std::vector<std::string> env_strings;
  std::set<std::string> overridden;
  // Inherited entries with these names are left out, since a name listed twice would leave it to
  // the program which value it sees.
  for (const auto& e : launch.env) overridden.insert(e.substr(0, e.find('=')));
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!overridden.contains(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), launch.env.begin(), launch.env.end());
  // The pointers refer into env_strings and arg_strings, so neither vector may change from here
  // until the exec. Both lists end with a null pointer, as execve requires.
  std::vector<char*> envp;
  envp.reserve(env_strings.size() + 1);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{launch.program.string()};
  arg_strings.insert(arg_strings.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  argv.reserve(arg_strings.size() + 1);
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out = ::open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    error = "cannot write " + launch.output.string() + ": " + std::strerror(errno);
    return -1;
  }
  // A failed exec is not reported here: the caller still gets a pid, the child exits with 127 and
  // the reason lands in the output file. Parent and child both call setpgid, so the group exists
  // whichever runs first.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::execve(argv[0], argv.data(), envp.data());
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(out);
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  ::setpgid(pid, pid);
  return pid;
}

// Checks at least once, even with a zero wait. False means either the time ran out or waitpid
// failed; after true the pid is reaped and must not be waited for again.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds wait, int& status) {
  const auto end = Clock::now() + wait;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0) return false;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The negative pid addresses the group, so this relies on the setpgid done in spawn. Only the
// leader is waited for; other members may outlive it, which is why SIGKILL follows even a timely
// exit.
void stop_group(pid_t pid, std::chrono::milliseconds grace, int& status) {
  ::kill(-pid, SIGTERM);
  if (wait_for_exit(pid, grace, status)) {
    ::kill(-pid, SIGKILL);  // what is left of the group
    return;
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "status " + std::to_string(status);
}

namespace {

std::map<pid_t, ProcStat> all_processes() {
  std::map<pid_t, ProcStat> all;
  for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcStat s;
    // A process can end between the listing and this read; it is then simply left out.
    if (read_stat(static_cast<pid_t>(std::stol(name)), s)) all[s.pid] = s;
  }
  return all;
}

std::set<pid_t> tree_of(const std::map<pid_t, ProcStat>& all, pid_t root) {
  if (!all.contains(root)) return {};
  std::set<pid_t> tree{root};
  // Pids are not ordered by descent, so a child may come before its parent in the map. Passes
  // repeat until one adds nothing, which finds descendants at any depth.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, s] : all) {
      if (!tree.contains(pid) && tree.contains(s.ppid)) grew = tree.insert(pid).second || grew;
    }
  }
  return tree;
}

}  // namespace

std::map<pid_t, std::string> process_tree(pid_t root) {
  const auto all = all_processes();
  std::map<pid_t, std::string> names;
  for (pid_t pid : tree_of(all, root)) names[pid] = all.at(pid).name;
  return names;
}

void TreeSampler::sample() {
  const std::map<pid_t, ProcStat> all = all_processes();
  const std::set<pid_t> tree = tree_of(all, root_);
  // Once the root is gone the figures of the last good sample stay as they are.
  if (tree.empty()) return;
  // A live process's cutime holds only children it reaped, never live ones,
  // so the sum over the live tree counts every process once.
  static const double kTick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  unsigned long long ticks = 0;
  long rss = 0, hwm = 0;
  std::map<std::string, long> by_name;
  std::map<std::string, double> cpu_by_name;
  for (pid_t pid : tree) {
    ticks += all.at(pid).ticks;
    // Processes sharing a name are added together. At 100 ticks a second, 250 ticks make 2.5
    // seconds.
    cpu_by_name[all.at(pid).name] += static_cast<double>(all.at(pid).ticks) / kTick;
    rss += status_kib(pid, "VmRSS");
    long peak = status_kib(pid, "VmHWM");
    // Processes need not peak at the same moment, so this sum can exceed the largest resident sum
    // seen.
    hwm += peak;
    by_name[all.at(pid).name] += peak;
  }
  figures_.cpu_seconds = static_cast<double>(ticks) / kTick;
  // Only this figure carries over between samples: sums of 300, 500 and 400 leave 500. The others
  // are replaced each time.
  figures_.peak_rss_kib = std::max(figures_.peak_rss_kib, rss);
  figures_.summed_hwm_kib = hwm;
  figures_.processes = static_cast<int>(tree.size());
  figures_.hwm_by_name = std::move(by_name);
  figures_.cpu_by_name = std::move(cpu_by_name);
}

// Drains the socket without blocking. "a\nb" yields "a" and keeps "b" in pending_ until its
// newline comes. Lines completed before the peer closed are still handed over along with the
// false.
bool LineReader::read(std::vector<std::string>& lines) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    pending_.append(buf, static_cast<size_t>(n));
    for (size_t lf; (lf = pending_.find('\n')) != std::string::npos; pending_.erase(0, lf + 1)) {
      lines.push_back(pending_.substr(0, lf));
    }
  }
}

std::vector<fs::path> sanitizer_logs(const fs::path& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The dot keeps the prefix "asan" from matching a file named "asan2.17".
  const std::string stem = prefix.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(prefix.parent_path(), ec)) {
    if (entry.path().filename().string().rfind(stem, 0) == 0 && entry.file_size(ec) > 0) found.push_back(entry.path());
  }
  return found;
}

}  // namespace halvane::soak
