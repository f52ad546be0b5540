// local_core_request at the edge, the same on every system: the child-process
// facility gives the events, local_core.h the answer.
#include <memory>
#include <optional>
#include <system_error>

#include "bridge/child_process.h"
#include "bridge/local_core.h"
#include "bridge/local_core_runner.h"

namespace halvane::shell {

namespace {

// Touched only on the child's strand (events and the write completion).
struct Call {
  LocalCoreDone done;
  std::shared_ptr<ChildProcess> child;
  LocalCoreEnding ending;
  bool write_done = false;
  std::optional<std::string> write_error;
  bool answered = false;

  void answer(Result<std::string> result) {
    if (answered) return;
    answered = true;
    auto c = std::move(child);
    if (c) {
      c->close_stdin();
      c->detach();  // the process ends by itself and is reaped then
    }
    auto d = std::move(done);
    d(std::move(result));
  }

  void settle() {
    if (answered || !write_done) return;
    if (write_error) {
      answer(fail("brannock stdin failed: " + *write_error));
    } else if (ending.terminated) {
      answer(local_core_answer(ending));
    }
  }
};

}  // namespace

void run_local_core_request(boost::asio::io_context& io, const nlohmann::json& request,
                            const Result<std::filesystem::path>& program, LocalCoreDone done) {
  auto line = local_core_request_line(request);
  if (!line) return done(line.error());
  if (!program) return done(program.error());

  auto call = std::make_shared<Call>();
  call->done = std::move(done);
  auto spawned = ChildProcess::spawn(io, program.value(), {}, [call](const ChildEvent& e) {
    switch (e.kind) {
      case ChildEvent::Kind::kStdout:
        call->ending.stdout_bytes += e.bytes;
        break;
      case ChildEvent::Kind::kStderr:
        call->ending.stderr_bytes += e.bytes;
        break;
      case ChildEvent::Kind::kError:
        break;  // a failed read or wait; go on
      case ChildEvent::Kind::kTerminated:
        call->ending.terminated = true;
        call->ending.exit_code = e.exit_code;
        call->settle();
        break;
    }
  });
  if (!spawned) {
    auto d = std::move(call->done);
    return d(fail("brannock could not start: " + spawned.error().message));
  }
  call->child = spawned.value();
  call->child->write_stdin(std::move(line.value()), [call](std::optional<std::string> error) {
    call->write_done = true;
    call->write_error = std::move(error);
    call->settle();
  });
}

}  // namespace halvane::shell
