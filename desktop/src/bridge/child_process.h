// Child processes with piped standard streams, driven by an asio context:
// output is read and the exit is awaited asynchronously, so a child that
// runs for a minute holds no worker thread. Pipes are close-on-exec, SIGPIPE
// is ignored in this process (a child that quits early turns a write into
// EPIPE) and every child is reaped, also when nobody listens any more.
#pragma once

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "halvane/result.h"

namespace halvane::shell {

struct ChildEvent {
  enum class Kind { kStdout, kStderr, kError, kTerminated };
  Kind kind;
  std::string bytes;             // stdout, stderr: the chunk; error: the message
  std::optional<int> exit_code;  // terminated: absent when killed by a signal
};

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Starts `program` with `args`, standard input from /dev/null and the
// outputs inherited, and does not wait for it; it is reaped when it exits.
// Fails with the system's text when it cannot be started.
Result<int> spawn_detached(boost::asio::io_context& io, const std::filesystem::path& program,
                           const std::vector<std::string>& args);

class ChildProcess {
 public:
  using EventHandler = std::function<void(const ChildEvent&)>;

  // Starts `program` with `args` in the current folder and environment.
  // Events arrive on the context's threads, one at a time and in order;
  // kTerminated comes last, after both output streams have ended.
  static Result<std::shared_ptr<ChildProcess>> spawn(boost::asio::io_context& io, const std::filesystem::path& program,
                                                     const std::vector<std::string>& args, EventHandler on_event);

  virtual ~ChildProcess() = default;
  // Writes all of `data` to the child's standard input; `done` gets the
  // error text, or nothing on success.
  virtual void write_stdin(std::string data, std::function<void(std::optional<std::string>)> done) = 0;
  // Closes the write end now instead of when the handle is dropped.
  virtual void close_stdin() = 0;
  // Stops delivering events; reading and reaping go on.
  virtual void detach() = 0;
  virtual int pid() const = 0;
};

}  // namespace halvane::shell
