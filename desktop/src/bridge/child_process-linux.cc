/*
 * Starts child processes with posix_spawn and reports their output and end as events through asio.
 * spawn() makes three pipes, gives the child its ends and hands the parent's ends to a LinuxChild,
 * which does its work on a strand. Two read loops and a wait for the exit run side by side; each
 * sets its own flag and calls maybe_finish(), which sends kTerminated once the last of the three
 * is in. spawn_detached() keeps no pipes and reports no events, but still reaps the child so that
 * it does not stay a zombie.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <mutex>
#include <thread>

#include "bridge/child_process.h"

extern char** environ;

namespace halvane::shell {

namespace asio = boost::asio;

// ENOENT, for example, gives "No such file or directory (os error 2)".
std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// With the signal ignored, writing to a child that has closed its input fails with EPIPE instead
// of ending this whole process.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
  int read = -1;
  int write = -1;
};

// A non-blocking pidfd: a wait through it never holds a worker thread.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, PIDFD_NONBLOCK)); }

// Reaps the child of `pidfd` if it has exited. The reactor's readiness is
// only a hint (asio may report a descriptor ready that is not, and then
// completes a wait at once), so EAGAIN here means "not yet": wait again.
// Reaping on such a hint used to leave the child unreaped and its call
// answered as killed, with no text.
int try_reap(int pidfd, siginfo_t& info) {
  int rc;
  do {
    rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Resetting to -1 makes a second call harmless, where closing the same number twice could hit a
// descriptor opened in between.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Each pending operation holds a shared_ptr to the object, so it lives until the reads and the
// exit wait are over, even if the caller drops its own pointer.
class LinuxChild final : public ChildProcess, public std::enable_shared_from_this<LinuxChild> {
 public:
  LinuxChild(asio::io_context& io, int pid, Pipe in, Pipe out, Pipe err, EventHandler handler)
      : strand_(asio::make_strand(io)), in_(strand_, in.write), out_(strand_, out.read), err_(strand_, err.read),
        pidfd_(strand_), pid_(pid), handler_(std::move(handler)) {}

  // Kept out of the constructor because shared_from_this() works only once a shared_ptr owns the
  // object.
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->start_on_strand(); });
  }

  void start_on_strand() {
    read(out_, out_buf_, ChildEvent::Kind::kStdout, out_done_);
    read(err_, err_buf_, ChildEvent::Kind::kStderr, err_done_);
    int fd = open_pidfd(pid_);
    if (fd >= 0) {
      pidfd_.assign(fd);
      await_exit();
    } else {
      // No pidfd: a thread that only waits; rare enough not to matter.
      std::thread([self = shared_from_this()] {
        int status = 0;
        while (::waitpid(self->pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // The waiting thread only passes the status on; the flags are changed on the strand, as in
        // the pidfd path.
        asio::post(self->strand_, [self, status] { self->exited(status); });
      }).detach();
    }
  }

  void write_stdin(std::string data, std::function<void(std::optional<std::string>)> done) override {
    // async_write does not copy its data, so the string sits behind a shared_ptr that the handler
    // keeps until the write is over.
    auto buffer = std::make_shared<std::string>(std::move(data));
    asio::post(strand_, [self = shared_from_this(), buffer, done = std::move(done)]() mutable {
      if (!self->in_.is_open()) {
        // A child that has already ended took none of the input: that is a broken pipe, whichever came first.
        done(os_error_text(self->finished_ ? EPIPE : EBADF));
        return;
      }
      // Tells maybe_finish() to leave the pipe open while this write runs. Callers wait for `done`
      // before the next write, as asio allows only one async_write on a stream at a time.
      self->writing_ = true;
      asio::async_write(self->in_, asio::buffer(*buffer),
                        [self, buffer, done = std::move(done)](const boost::system::error_code& ec, std::size_t) {
                          self->writing_ = false;
                          // Once the child has ended nothing more is written; the pipe closes here.
                          if (self->finished_) {
                            boost::system::error_code ignored;
                            self->in_.close(ignored);
                          }
                          if (ec) done(os_error_text(ec.value()));
                          else done(std::nullopt);
                        });
    });
  }

  // Gives the child end of file on its input. Closing cancels a write still in flight, so `done`
  // has to come first where all the input matters.
  void close_stdin() override {
    asio::post(strand_, [self = shared_from_this()] {
      boost::system::error_code ignored;
      self->in_.close(ignored);
    });
  }

  // Only silences the events. The pipes are still drained, so the child does not block on a full
  // one, and its exit is still reaped.
  void detach() override { detached_ = true; }
  int pid() const override { return pid_; }

 private:
  // Reads in a loop by starting itself again from its handler. The references point at members,
  // which the captured `self` keeps alive.
  void read(asio::posix::stream_descriptor& d, std::array<char, 65536>& buf, ChildEvent::Kind kind, bool& done) {
    d.async_read_some(asio::buffer(buf), [self = shared_from_this(), &d, &buf, kind, &done](
                                             const boost::system::error_code& ec, std::size_t n) {
      // Data is handed on before the error is looked at, so bytes that arrive together with an
      // error are not lost.
      if (n > 0) self->emit({kind, std::string(buf.data(), n), std::nullopt});
      if (ec) {
        // End of file is the normal end of a stream and is not reported as an error.
        if (ec != asio::error::eof) self->emit({ChildEvent::Kind::kError, ec.message(), std::nullopt});
        done = true;
        boost::system::error_code ignored;
        d.close(ignored);
        self->maybe_finish();
        return;
      }
      self->read(d, buf, kind, done);
    });
  }

  void await_exit() {
    pidfd_.async_wait(asio::posix::descriptor_base::wait_read,
                      [self = shared_from_this()](const boost::system::error_code&) { self->reap(); });
  }

  void reap() {
    siginfo_t info{};
    int rc = try_reap(pidfd_.native_handle(), info);
    // Not exited yet: go back to waiting, with the pidfd still open.
    if (rc < 0 && errno == EAGAIN) return await_exit();
    boost::system::error_code ignored;
    pidfd_.close(ignored);
    if (rc < 0) {
      emit({ChildEvent::Kind::kError, os_error_text(errno), std::nullopt});
      exited_ = true;
      maybe_finish();
      return;
    }
    exited_ = true;
    // The code stays empty for a child ended by a signal: exit(3) gives 3, SIGKILL gives nullopt.
    if (info.si_code == CLD_EXITED) exit_code_ = info.si_status;
    maybe_finish();
  }

  void exited(int status) {
    exited_ = true;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    maybe_finish();
  }

  // Runs after each of the three endings, in whatever order they come. Exit alone is not enough,
  // because output may still sit in the pipes; waiting for both readers puts kTerminated after the
  // last output event.
  void maybe_finish() {
    if (finished_ || !out_done_ || !err_done_ || !exited_) return;
    finished_ = true;
    // A write still in flight ends by itself with a broken pipe now that no one reads; closing the pipe under it
    // would report a cancelled write instead of the child's early exit.
    if (!writing_) {
      boost::system::error_code ignored;
      in_.close(ignored);
    }
    emit({ChildEvent::Kind::kTerminated, {}, exit_code_});
    // Frees what the handler captured, which could include a pointer back to this object.
    handler_ = nullptr;
  }

  void emit(const ChildEvent& e) {
    if (!detached_ && handler_) handler_(e);
  }

  asio::strand<asio::io_context::executor_type> strand_;
  asio::posix::stream_descriptor in_, out_, err_, pidfd_;
  int pid_;
  EventHandler handler_;
  // Atomic because detach() sets it on the caller's thread while emit() reads it on the strand.
  std::atomic<bool> detached_{false};
  // One buffer per stream, since both reads are pending at the same time.
  std::array<char, 65536> out_buf_{}, err_buf_{};
  bool out_done_ = false, err_done_ = false, exited_ = false, finished_ = false, writing_ = false;
  std::optional<int> exit_code_;
};

// Waits on `pidfd` for a detached child's exit, then reaps it.
void await_detached_exit(const std::shared_ptr<asio::posix::stream_descriptor>& pidfd) {
  // The lambda's copy of `pidfd` is the only owner left after the caller returns; once the child
  // is reaped, or waiting fails, the last copy goes and the descriptor closes.
  pidfd->async_wait(asio::posix::descriptor_base::wait_read, [pidfd](const boost::system::error_code&) {
    siginfo_t info{};
    if (try_reap(pidfd->native_handle(), info) < 0 && errno == EAGAIN) await_detached_exit(pidfd);
  });
}

void reap_when_done(asio::io_context& io, pid_t pid) {
  int fd = open_pidfd(pid);
  if (fd < 0) {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return;
  }
  await_detached_exit(std::make_shared<asio::posix::stream_descriptor>(io, fd));
}

// Owns the spawn attributes and file actions. It cannot be copied, because two owners would
// destroy the same structures twice.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this the child would inherit the
    // SIG_IGN set above.
    sigaddset(&defaults, SIGPIPE);  // the child gets the ordinary SIGPIPE back
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The signal mask is inherited too; the empty one starts the child with nothing blocked.
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Returns 0 or an error number; posix_spawn gives the error back directly, so callers must not
// look in errno.
int spawn_with(SpawnSetup& setup, const std::filesystem::path& program, const std::vector<std::string>& args,
               pid_t& pid) {
  std::string path = program.string();
  std::vector<std::string> argv_storage{path};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  // Holds pointers into `argv_storage`, which must not change from here on. The program path comes
  // first as argv[0], and a null pointer ends the list.
  std::vector<char*> argv;
  argv.reserve(argv_storage.size() + 1);
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A bare name is looked up on PATH, as a shell would.
  if (program.has_parent_path())
    return ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  return ::posix_spawnp(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
}

}  // namespace

Result<int> spawn_detached(asio::io_context& io, const std::filesystem::path& program,
                           const std::vector<std::string>& args) {
  ignore_sigpipe_once();
  SpawnSetup setup;
  // The child reads end of file at once on its input, while its output goes wherever this
  // process's output goes.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = spawn_with(setup, program, args, pid);
  if (rc != 0) return fail(os_error_text(rc));
  reap_when_done(io, pid);
  return static_cast<int>(pid);
}

Result<std::shared_ptr<ChildProcess>> ChildProcess::spawn(asio::io_context& io, const std::filesystem::path& program,
                                                          const std::vector<std::string>& args, EventHandler on_event) {
  ignore_sigpipe_once();
  Pipe in, out, err;
  int p[2];
  for (Pipe* pipe : {&in, &out, &err}) {
    // O_CLOEXEC keeps these descriptors out of other children started meanwhile; the dup2 actions
    // below give this child copies without that flag.
    if (::pipe2(p, O_CLOEXEC) != 0) {
      int e = errno;
      // Pipes not made yet still hold -1, which close_fd() skips.
      for (Pipe* q : {&in, &out, &err}) {
        close_fd(q->read);
        close_fd(q->write);
      }
      return fail(os_error_text(e));
    }
    pipe->read = p[0];
    pipe->write = p[1];
  }
  pid_t pid = 0;
  int rc;
  {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write, 2);
    rc = spawn_with(setup, program, args, pid);
  }
  // The parent must drop its copies of the child's ends. With out.write still open here the reader
  // would never see end of file, and kTerminated would never be sent.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  if (rc != 0) {
    close_fd(in.write);
    close_fd(out.read);
    close_fd(err.read);
    return fail(os_error_text(rc));
  }
  // From here on the object owns the three remaining ends.
  auto child = std::make_shared<LinuxChild>(io, pid, in, out, err, std::move(on_event));
  child->start();
  return std::shared_ptr<ChildProcess>(child);
}

}  // namespace halvane::shell
