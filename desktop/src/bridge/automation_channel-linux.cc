/*
 * Implements the program's end of the automation channel over a Unix socket. The command line and
 * environment are matched first, then open checks the socket file, connects, checks who is
 * listening and reads one JSON line holding the script. After that the channel only sends, one
 * JSON object per line. A refusal at any step returns an error, and the descriptor closes with the
 * channel object.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/automation_channel.h"

namespace halvane::shell {

namespace {

using Asked = Result<std::optional<std::filesystem::path>>;

// The test's script; more than this is not a script.
constexpr std::size_t kMaxScriptLine = 16u << 20;

// Reads errno, so it must be called before anything else can change it.
std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Asked automation_socket_asked(const std::vector<std::string>& args, const char* env_value) {
  std::optional<std::string> flag;
  for (const auto& a : args) {
    if (!a.starts_with(kAutomationFlag)) continue;
    if (flag) return fail("--automation-socket given twice");
    flag = a.substr(kAutomationFlag.size());
  }
  if (!flag) return std::optional<std::filesystem::path>();
  // Runs before the path checks, so an empty flag with an empty variable passes here and is
  // refused below as not absolute.
  if (!env_value || *flag != env_value) {
    return fail(std::string("--automation-socket needs ") + kAutomationEnv + " naming the same socket");
  }
  std::filesystem::path path(*flag);
  // A path with ".." differs from its normal form: "/run/x/../t/s" becomes "/run/t/s" and is
  // refused.
  if (!path.is_absolute() || path.lexically_normal() != path) {
    return fail("the automation socket must be a plain absolute path");
  }
  return std::optional<std::filesystem::path>(path);
}

std::optional<std::string> automation_socket_refusal(const std::filesystem::path& socket) {
  const uid_t me = ::geteuid();
  struct stat dir {};
  // lstat does not follow a link in the last component, so a directory reached through one is seen
  // as a link and refused.
  if (::lstat(socket.parent_path().c_str(), &dir) != 0) return os_error("automation directory");
  if (!S_ISDIR(dir.st_mode)) return "the automation directory is not a directory";
  if (dir.st_uid != me) return "the automation directory belongs to another user";
  // The mask takes in the setuid, setgid and sticky bits, so 01700 is refused as well as 0750.
  if ((dir.st_mode & 07777) != 0700) return "others may enter the automation directory (it must be 0700)";
  struct stat sock {};
  if (::lstat(socket.c_str(), &sock) != 0) return os_error("automation socket");
  if (!S_ISSOCK(sock.st_mode)) return "the automation socket is not a socket";
  if (sock.st_uid != me) return "the automation socket belongs to another user";
  return std::nullopt;
}

Result<std::unique_ptr<AutomationChannel>> AutomationChannel::open(const std::filesystem::path& socket,
                                                                   std::chrono::milliseconds wait) {
  if (auto refusal = automation_socket_refusal(socket)) return fail(*refusal);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  // The terminating NUL must fit too, hence >= and the copy of size() + 1 bytes.
  if (text.size() >= sizeof address.sun_path) return fail("the automation socket path is too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  // Close-on-exec: the scanner and the browser the program starts get no part of it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error("automation socket"));
  // Owns fd from here on, so the early returns below close it. Their messages are built first,
  // before close() could alter errno.
  std::unique_ptr<AutomationChannel> channel(new AutomationChannel(fd, {}));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(os_error("automation connect"));
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // The file checks cover who owns the socket file; this asks the kernel which user is listening
  // behind it.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return fail(os_error("automation peer"));
  if (peer.uid != ::geteuid()) return fail("the automation listener runs as another user");

  std::string line;
  // One deadline covers the whole line, however many reads it takes; connecting is not counted in
  // it.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto lf = line.find('\n'); lf != std::string::npos) {
      line.resize(lf);
      break;
    }
    // Tested before a read, so the buffer can pass the limit by at most one 64 KiB chunk.
    if (line.size() > kMaxScriptLine) return fail("the automation script is too large");
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("no automation script arrived in time");
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return fail(os_error("automation poll"));
    // A timeout or an interrupted poll goes round again, and the deadline test decides whether to
    // stop.
    if (ready <= 0) continue;
    char buf[1 << 16];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error("automation read"));
    if (n == 0) return fail("the automation channel closed before its script");
    line.append(buf, static_cast<std::size_t>(n));
  }
  // With exceptions off, bad input gives a discarded value, which is not an object and so fails
  // the next test.
  auto first = nlohmann::json::parse(line, nullptr, false);
  if (!first.is_object() || !first.contains("script") || !first["script"].is_string()) {
    return fail("the automation channel's first line is not {\"script\": text}");
  }
  channel->script_ = first["script"].get<std::string>();
  return channel;
}

AutomationChannel::~AutomationChannel() {
  if (fd_ >= 0) ::close(fd_);
}

bool AutomationChannel::send(const nlohmann::json& message) {
  if (fd_ < 0) return false;
  // Line breaks inside strings are escaped, so the one added here is the only raw one. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    // No SIGPIPE when the test has gone.
    ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The socket may take part of the line; the loop resumes at the first unsent byte.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string hex_bytes(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // A plain char may be negative, which would make a bad index into digits.
    auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace halvane::shell
