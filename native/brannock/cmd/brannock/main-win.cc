/*
 * Runs the host over the Windows standard handles. Opening it turns error boxes off first, then
 * builds one object that holds the system parts and the services made from them. The input handle
 * is taken once at construction, while the output handle is looked up at each write. The
 * large-request and log-scan notices keep their empty defaults here.
 */
#include <windows.h>

#include <string>

#include "host.h"
#include "system/wide_text.h"
#include "system/windows_file_system.h"
#include "system/windows_platform.h"

namespace brannock::host {
namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE h) : h_(h) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!usable(h_)) return halvane::fail(platform::system_message(ERROR_INVALID_HANDLE));
    // ReadFile counts in a DWORD, so one call asks for at most 256 MiB and larger buffers are
    // filled over several reads.
    DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(h_, buffer, want, &got, nullptr)) return static_cast<std::size_t>(got);
    DWORD err = GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return std::size_t{0};  // the writer closed
    return halvane::fail(platform::system_message(err));
  }

 private:
  HANDLE h_;
};

class WindowsHost : public Host {
 public:
  WindowsHost()
      : services_{files_, clock_, environment_, registry_, notifier_, {}}, input_(GetStdHandle(STD_INPUT_HANDLE)) {
    services_.make_folder_dialog = [] { return platform::make_shell_folder_dialog(); };
  }

  Services& services() override { return services_; }
  ByteSource& input() override { return input_; }
  std::optional<logs::CollectionAhead>& walk_ahead() override { return ahead_; }

  void write_output(const std::vector<std::string_view>& pieces) override {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!usable(h)) return;
    for (std::string_view bytes : pieces) {
      std::size_t done = 0;
      while (done < bytes.size()) {
        std::size_t left = bytes.size() - done;
        // A 3 GiB piece leaves as three writes of 1 GiB when each is taken whole.
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD wrote = 0;
        // Success with zero bytes written also ends the reply, since the loop would otherwise
        // never advance.
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
          return;  // a failed write is ignored
        done += wrote;
      }
    }
  }

 private:
  fs::WindowsFileSystem files_;
  platform::WindowsClock clock_;
  platform::WindowsEnvironment environment_;
  platform::WindowsRegistry registry_;
  platform::DirectoryChangeNotifier notifier_;
  // Must stay below the members its initializer takes: members are built in declaration order.
  Services services_;
  HandleSource input_;
  std::optional<logs::CollectionAhead> ahead_;
};

}  // namespace

std::unique_ptr<Host> open_host() {
  // No error boxes: a failure must end in a reply, never in a window nobody sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  return std::make_unique<WindowsHost>();
}

}  // namespace brannock::host
