// brannock for Windows: one request line on standard input, one reply line on
// standard output, exit code 0 whatever happens.

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

#include "core/fs/windows_file_system.h"
#include "core/platform/wide_text.h"
#include "core/platform/windows_platform.h"
#include "core/service.h"

namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

class HandleSource : public brannock::ByteSource {
 public:
  explicit HandleSource(HANDLE h) : h_(h) {}
  brannock::Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!usable(h_)) return brannock::fail(brannock::platform::system_message(ERROR_INVALID_HANDLE));
    DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(h_, buffer, want, &got, nullptr)) return static_cast<std::size_t>(got);
    DWORD err = GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return std::size_t{0};  // the writer closed
    return brannock::fail(brannock::platform::system_message(err));
  }

 private:
  HANDLE h_;
};

void write_all(HANDLE h, const std::string& line) {
  if (!usable(h)) return;
  std::size_t done = 0;
  while (done < line.size()) {
    DWORD wrote = 0;
    if (!WriteFile(h, line.data() + done, static_cast<DWORD>(line.size() - done), &wrote, nullptr) || wrote == 0) {
      return;  // a failed write is ignored
    }
    done += wrote;
  }
}

}  // namespace

int main() {
  // No error boxes: a failure must end in a reply, never in a window nobody sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

  using namespace brannock;
  fs::WindowsFileSystem files;
  platform::WindowsClock clock;
  platform::WindowsEnvironment environment;
  platform::WindowsRegistry registry;
  platform::DirectoryChangeNotifier notifier;

  Services services{files, clock, environment, registry, notifier, {}};
  services.make_folder_dialog = [] { return platform::make_shell_folder_dialog(); };

  HandleSource input(GetStdHandle(STD_INPUT_HANDLE));
  Response response;
  std::string command = "unknown";
  try {
    auto request = read_request(input);
    if (!request.ok()) {
      response = Response::failure("unknown", request.error().message);
    } else {
      command = request->command;
      response = handle_request(std::move(*request), services);
    }
  } catch (const std::exception& e) {
    response = Response::failure(command, e.what());
  } catch (...) {
    response = Response::failure(command, "unexpected internal failure");
  }
  std::string line = response.encode();
  line += '\n';
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), line);
  return 0;
}
