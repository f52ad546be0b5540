// The real window under Xvfb. The tests start the program the user runs and
// drive it through its automation channel: a socket the test listens on in a
// private directory, named by both the flag and the variable. The script sent
// there runs in the real web application and reports what it sees.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/updater/test_https_host.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Appended after the test's own functions by run(). The top document awaits main(), a child frame
// runs frameMain() if the script defines one. A throw in main() becomes the report 'script-error'
// and the exit message with code 0 still follows, so a failed script can leave status 0: tests
// have to check both. The body of main() may use these constants although it stands before them,
// because it is called only after they are set.
constexpr const char* kPrelude = R"JS(
const automation = async (m) => {
  const r = JSON.parse(await window.webkit.messageHandlers.halvaneAutomation.postMessage(JSON.stringify(m)));
  if (!r.ok) throw new Error(r.error);
  return r.value;
};
const report = (key, value) => automation({ op: 'log', text: JSON.stringify({ key, value }) });
const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
// Polls `condition` once a frame; its first truthy answer, or a thrown timeout.
const until = async (what, condition, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await frame();
  }
};
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const bridge = () => window.__HALVANE_DESKTOP__;
if (window.top === window) {
  (async () => {
    try { await main(); } catch (e) { await report('script-error', String(e && e.stack || e)); }
    await automation({ op: 'exit', code: 0 });
  })();
} else if (typeof frameMain === 'function') {
  frameMain().catch((e) => report('frame-error', String(e && e.stack || e)));
}
)JS";

// What one launch left behind. launch() fills the status and output, read_messages() the reports,
// snapshots and dialogs.
struct ShellRun {
  // The raw wait status from std::system, not an exit code: 0 means exited with 0, anything else
  // has to be read with WIFEXITED and WEXITSTATUS.
  int status = -1;
  bool connected = false;  // the program opened the automation channel
  // Keyed by the script's report() name; a second report under the same key replaces the first.
  // Indexing a key that was never reported yields JSON null, so a comparison with a real value
  // fails instead of crashing.
  std::map<std::string, json> reports;
  std::map<std::string, fs::path> snapshots;
  json dialogs = json::array();  // script dialogs the program showed, each answered "OK"
  std::string output;
};

// An empty variable counts as unset: HALVANE_STRESS_ROUNDS=5 gives 5, while an unset or empty one
// gives the fallback.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The program under test; another build of it (a sanitizer build, an older
// one to compare with) may be named instead.
std::string desktop_program() {
  const char* other = std::getenv("HALVANE_DESKTOP_PROGRAM");
  return other && *other ? other : DESKTOP_PROGRAM;
}

// std::system returns 0 only if the shell ran and found the command, so a missing shell also reads
// as no xvfb-run.
bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// Makes one shell word of any text without a NUL. Inside single quotes the shell interprets
// nothing, so only the quote itself needs care: it closes the word, adds an escaped quote and
// opens the word again. For example, it's becomes 'it'\''s'. The result may be quoted again for a
// nested shell, as view_host_on_loopback does.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Lies outside the fixture's root_, which TearDown deletes, so the pictures remain after the test
// for a person to look at. Creating a directory that already exists is no error.
fs::path screenshot_dir() {
  const char* out = std::getenv("HALVANE_TEST_OUTPUT");
  fs::path dir = out && *out ? fs::path(out) : fs::path(DESKTOP_BUILD_DIR) / "test-output";
  dir /= "screenshots";
  fs::create_directories(dir);
  return dir;
}

// Two hex digits make one byte: "504e47" becomes "PNG". The bound i + 1 < size leaves out a lone
// last digit, and std::stoi throws if a pair does not start with a hex digit.
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A listening socket in a directory only this user may enter.
struct Channel {
  fs::path dir, socket;
  int fd = -1;
  // Binds and listens before the program is started, so its connection can complete in the
  // kernel's queue even before launch() accepts it. mkdtemp creates the directory with mode 0700,
  // which is the mode the program demands before it uses a channel.
  Channel() {
    // A writable array, because mkdtemp puts the chosen name in place of the six X characters.
    char name[] = "/tmp/halvane-automation-XXXXXX";
    if (!::mkdtemp(name)) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      // Leaves dir empty and fd at -1, the two values the destructor checks, so a half-made
      // channel deletes nothing.
      return;
    }
    dir = name;
    socket = dir / "channel";
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The copy needs the path to fit the small fixed sun_path array, 108 bytes on Linux. The path
    // here has 38 characters whatever name mkdtemp picks; a longer template or a deeper directory
    // would have to be measured against that limit.
    std::strcpy(a.sun_path, socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
      ADD_FAILURE() << "cannot listen on " << socket << ": " << std::strerror(errno);
    }
  }
  // Closing the descriptor does not remove the socket's file; that goes with the directory.
  ~Channel() {
    if (fd >= 0) ::close(fd);
    if (!dir.empty()) fs::remove_all(dir);
  }
};

// Waits for `fd` to be readable while the program runs; false once it ended.
bool readable_while(int fd, std::future<int>& program) {
  // Waits in slices of 200 ms, so the end of the program is noticed even if it never connects or
  // writes. A hang-up also makes poll return a positive count; the caller's read then gets 0 and
  // knows the peer has closed.
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) return true;
    if (program.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      // One last look without waiting: the program may have written its final messages and ended
      // after the slice above ran out, and those would otherwise be lost.
      return ::poll(&p, 1, 0) > 0;
    }
  }
}

// Each test gets its own root_ holding the program's home, data, cache and settings, a fake
// browser and that browser's log. run() wraps JavaScript and opens a channel, launch() starts the
// process, and read_messages() collects what the script says. Launches within one test share
// root_, so web storage written by the first is there for the second.
class WindowTest : public ::testing::Test {
 protected:
  // The xvfb check comes first: if it fails, root_ is still empty and TearDown removes nothing.
  // The process id and the test's name in root_ keep tests that run side by side apart; the
  // removal clears what an earlier process with the same id may have left.
  void SetUp() override {
    ASSERT_TRUE(have_xvfb()) << "xvfb-run not found (scripts/setup.sh installs it)";
    root_ = fs::temp_directory_path() / ("halvane-window-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    opened_ = root_ / "opened.txt";
    browser_ = root_ / "fake-browser";
    // The script appends its first argument as one line, so opened() can count calls as well as
    // read addresses. The temporary stream closes at the end of this statement; the file must be
    // complete and no longer open for writing before the program executes it.
    std::ofstream(browser_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << shell_quote(opened_.string()) << "\n";
    fs::permissions(browser_, fs::perms::owner_all);
  }
  void TearDown() override {
    // An empty root_ means SetUp stopped before choosing a directory.
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Starts halvane-desktop under Xvfb with `args` and the extra environment
  // `env` (NAME=value words); with a `channel`, sends it `script` and
  // gathers the reports and snapshots until the program ends.
  ShellRun launch(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeout_seconds,
                  Channel* channel = nullptr, const std::string& script = "") {
    // Each launch overwrites this file, so a ShellRun holds the output of its own launch only.
    fs::path log = root_ / "output.txt";
    std::ostringstream cmd;
    // The order of the words matters: the optional mount namespace is outermost, then env sets the
    // variables, then timeout, xvfb-run and the program run inside both. The HOME and XDG folders
    // under root_ keep the tester's own profile out of play.
    cmd << system_view_ << "env HOME=" << shell_quote((root_ / "home").string())
        << " XDG_DATA_HOME=" << shell_quote((root_ / "data").string())
        << " XDG_CACHE_HOME=" << shell_quote((root_ / "cache").string())
        << " XDG_CONFIG_HOME=" << shell_quote((root_ / "config").string())
        << " HALVANE_URL_OPENER=" << shell_quote(browser_.string());
    // These come after the fixed variables, so a test can override one of them: env lets the later
    // assignment of a name win. Quoting the whole NAME=value word keeps spaces in a value intact.
    for (const auto& e : env) cmd << " " << shell_quote(e);
    // timeout ends the command with exit status 124 when the time is up, and sends a kill signal 5
    // s later if it is still there. That bounds a script that hangs and never sends its exit
    // message. The -a option lets xvfb-run pick a free display number, so parallel tests do not
    // collide.
    cmd << " timeout -k 5 " << timeout_seconds << " xvfb-run -a -s '-screen 0 1600x1000x24' "
        << shell_quote(program_.empty() ? desktop_program() : program_);
    for (const auto& a : args) cmd << " " << shell_quote(a);
    cmd << " > " << shell_quote(log.string()) << " 2>&1";
    const std::string line = cmd.str();
    // std::system blocks until the program has ended, but the program needs its script and answers
    // meanwhile. So it runs on a second thread, and this one serves the channel and uses the
    // future to see whether the program is still alive.
    std::future<int> program = std::async(std::launch::async, [line] { return std::system(line.c_str()); });
    ShellRun r;
    // Without a channel this goes straight to waiting for the end. If the program ends without
    // connecting, the wait returns false and connected stays false, which the refusal tests rely
    // on.
    if (channel && readable_while(channel->fd, program)) {
      int c = ::accept4(channel->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        r.connected = true;
        // A message is one line of JSON. dump() writes the script's own line breaks as \n escapes,
        // so the only real line feed is the one that ends the message.
        std::string first = json{{"script", script}}.dump() + "\n";
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would end
        // the whole test program.
        if (::send(c, first.data(), first.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(first.size())) {
          ADD_FAILURE() << "cannot send the script";
        }
        read_messages(c, program, r);
        ::close(c);
      }
    }
    // Blocks until the command has ended. The log is read only after this, when nothing in the
    // foreground command writes to it any more.
    r.status = program.get();
    std::ifstream in(log);
    std::string text;
    while (std::getline(in, text)) r.output += text + "\n";
    return r;
  }

  // Runs `main_js` in the window's document and `frame_js` in child frames'.
  ShellRun run(const std::string& main_js, int timeout_seconds = 90, const std::string& frame_js = "",
               std::vector<std::string> env = {}) {
    // main_js becomes the body of an async function, so it may use await at its outer level.
    // frameMain is defined only when a test gives one, because the prelude recognises child-frame
    // work by that function's existence. The prelude goes last since it starts both.
    std::ostringstream script;
    script << "async function main() {\n" << main_js << "\n}\n";
    if (!frame_js.empty()) script << "async function frameMain() {\n" << frame_js << "\n}\n";
    script << kPrelude;
    Channel channel;
    const std::string flag = "--automation-socket=" + channel.socket.string();
    // The program wants the flag and the variable to name the same socket. env is taken by value,
    // so adding to it here leaves the caller's list alone.
    env.push_back("HALVANE_AUTOMATION_SOCKET=" + channel.socket.string());
    ShellRun r = launch({flag}, env, timeout_seconds, &channel, script.str());
    // An ASSERT cannot be used in a function that returns a value, so a failed connection is
    // recorded here and the caller's own status check decides whether to stop.
    EXPECT_TRUE(r.connected) << r.output;
    return r;
  }

  // Reads until the peer closes or the program ends, acting on each complete line. A read can end
  // in the middle of a message: after {"op":"log"} and a line feed followed by {"op, the first
  // part is handled and the rest waits in pending for the next read.
  void read_messages(int c, std::future<int>& program, ShellRun& r) {
    std::string pending;
    char buf[1 << 16];
    while (readable_while(c, program)) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      // The handled line is erased in the loop's step expression, so a continue in the body also
      // removes its line; with the erase at the end of the body, a skipped line would be found
      // again for ever.
      for (size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
        // With exceptions turned off, malformed text gives a discarded value that is not an
        // object, and the line is passed over.
        json m = json::parse(pending.substr(0, lf), nullptr, false);
        if (!m.is_object()) continue;
        if (m["op"] == "log") {
          // The text of a log message is itself JSON, made by the prelude's report(); other log
          // text is ignored. JSON.stringify leaves out an undefined value, so such a report
          // arrives without "value" and is stored as null.
          json j = json::parse(m.value("text", std::string()), nullptr, false);
          if (j.is_object() && j.contains("key")) r.reports[j["key"]] = j["value"];
        } else if (m["op"] == "snapshot") {
          std::string name = m.value("name", std::string());
          // The name becomes a file name, so only lower-case letters, digits and hyphens pass. A
          // slash or a dot could lead the write out of the screenshot directory.
          if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
            ADD_FAILURE() << "snapshot name " << name;
            continue;
          }
          fs::path file = screenshot_dir() / (name + ".png");
          // The picture travels as hex digits because the messages are lines of JSON text, which
          // cannot carry raw bytes.
          std::ofstream(file, std::ios::binary) << unhex(m.value("png", std::string()));
          r.snapshots[name] = file;
        } else if (m["op"] == "script-dialog") {
          // Without its op the message holds just the dialog's own fields, so tests can compare
          // the whole list exactly.
          m.erase("op");
          r.dialogs.push_back(m);
          // The page's script stands still inside confirm, alert or prompt until the dialog is
          // answered. The answer therefore goes out at once from the reading loop; otherwise the
          // run would hang until the timeout.
          const std::string answer = json{{"op", "answer-dialog"}, {"confirmed", true}}.dump() + "\n";
          if (::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
            ADD_FAILURE() << "cannot answer the dialog";
          }
        }
      }
    }
  }

  // The opener's calls, once every fake browser the program started has ended.
  std::vector<std::string> opened_when_done() const {
    // Waits at most 200 times 50 ms, that is 10 s. An opener can outlive the program that started
    // it, so the log may still be growing when launch() returns.
    for (int i = 0; i < 200 && running_openers() > 0; ++i) usleep(50000);
    EXPECT_EQ(running_openers(), 0);
    return opened();
  }
  // Counts processes whose command line holds the fake browser's path; the shell that interprets
  // the script has it as an argument. The path is unique to this test, so other tests' browsers
  // are not counted. The launch's own shell carries the path too, so the count is useful only
  // after launch() has returned. Entries of /proc without a readable cmdline give empty text and
  // do not match.
  int running_openers() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::ifstream in(e.path() / "cmdline");
      std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find(browser_.string()) != std::string::npos) ++n;
    }
    return n;
  }

  // The file appears with the first call of the fake browser; until then this returns an empty
  // list.
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(opened_);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // Gives the program a private mount namespace in which the system's trust
  // list has a new test CA added and `host` names 127.0.0.1, so nothing of
  // the machine changes; returns the test PKI, whose host certificate names `host`.
  halvane::updater::test::TestPki view_host_on_loopback(const std::string& host) {
    fs::create_directories(root_ / "pki");
    auto pki = halvane::updater::test::make_test_pki(root_ / "pki", host);
    // Keeps the system's authorities and adds the test's one, so the program's trust list grows by
    // one entry instead of being replaced.
    std::ofstream(root_ / "trust.crt") << std::ifstream("/etc/ssl/certs/ca-certificates.crt").rdbuf()
                                       << std::ifstream(pki.ca_cert).rdbuf();
    std::ofstream(root_ / "hosts") << "127.0.0.1 localhost " << host << "\n";
    // The paths are quoted once for the inner shell and the whole command again for the outer one.
    // The words launch() writes after this prefix become $0 and the arguments, so exec continues
    // with env and the rest inside the namespace. The closing space keeps env a separate word.
    // unshare makes mounts private by default, so the two bind mounts do not reach the rest of the
    // system.
    system_view_ = "unshare -m sh -c " +
                   shell_quote("mount --bind " + shell_quote((root_ / "trust.crt").string()) +
                               " /etc/ssl/certs/ca-certificates.crt && mount --bind " +
                               shell_quote((root_ / "hosts").string()) + " /etc/hosts && exec \"$0\" \"$@\"") +
                   " ";
    return pki;
  }

  // Shell words put before the program's environment: a private view of
  // the system's files (view_host_on_loopback).
  std::string system_view_;
  // Another program than the one the user runs (a test copy), when named.
  std::string program_;
  fs::path root_, opened_, browser_;
};

// Being root is not enough, as a container may forbid new mount namespaces to root as well, so
// this also tries to make one.
bool can_view_privately() { return ::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0; }

// The HTTPS host on 127.0.0.1:443 with `pki`'s certificate, or nothing while
// another program holds the port.
std::unique_ptr<halvane::updater::test::TestHttpsHost> https_host_on_443(const halvane::updater::test::TestPki& pki,
                                                                         std::string& why_not) {
  using halvane::updater::test::TestHttpsHost;
  try {
    // The tests' https addresses carry no port, so the host has to sit on the default one. A
    // failure to start comes back as text in why_not, and the caller skips the test with that
    // reason instead of failing.
    return std::make_unique<TestHttpsHost>(pki.host_cert, pki.host_key, TestHttpsHost::Mode::kTls, 443);
  } catch (const std::exception& e) {
    why_not = e.what();
    return nullptr;
  }
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string first_allowed_host() {
  // The host comes from the project's own allow list, so the tests follow a change of that list
  // instead of repeating a name.
  std::ifstream in(EXTERNAL_LINKS_JSON);
  return json::parse(in)["allowedHosts"][0];
}

// What the scanner beside the program prints for `request`, line end dropped.
std::string scanner_reply(const std::string& request) {
  // Looks next to whichever program is under test, so a build named by HALVANE_DESKTOP_PROGRAM is
  // compared with its own scanner.
  const fs::path scanner = fs::path(desktop_program()).parent_path() / "brannock";
  std::string cmd = "printf '%s\\n' " + shell_quote(request) + " | " + shell_quote(scanner.string());
  std::string out;
  // The shell feeds the request in as one line, and the scanner's standard output is read to its
  // end before pclose waits for it.
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Stored preferences of a player who finished the setup wizard.
json setup_done() {
  // The accepted version is read from the current documents, so a new version of the terms does
  // not bring the wizard back in these tests.
  std::ifstream in(LEGAL_DOCUMENTS_JSON);
  return {{"termsAccepted", true}, {"termsVersion", json::parse(in)["version"]}, {"setupCompleted", true}};
}

// One launch gathers the reports, and the checks follow after it has ended. The navigation comes
// last in the script on purpose: were it to go through, it would replace the document the script
// runs in and the remaining reports would be missing.
TEST_F(WindowTest, ShowsTheWebApplicationAndAnswersCommands) {
  const std::string host = first_allowed_host();
  // The picture is taken only once the map is loaded and no animation runs, so it does not catch a
  // half-drawn page. The no_such_command call near the end is a fence: its answer shows that the
  // bridge calls made by the clicks before it have been handled.
  std::string js = R"JS(
    await report('origin', { protocol: location.protocol, host: location.hostname, href: location.href });
    await report('bridge', typeof bridge() === 'object' && typeof bridge().invoke === 'function');
    await report('crypto', { uuid: typeof crypto.randomUUID === 'function' && crypto.randomUUID().length, subtle: !!crypto.subtle, secure: window.isSecureContext });
    const marker = await until('the platform marker', () => document.querySelector('[data-platform]'));
    await report('platform', marker.getAttribute('data-platform'));
    await until('the map', () => document.querySelector('.map-view[data-map-status="loaded"]'));
    await until('still animations', () => document.getAnimations().every((a) => a.playState !== 'running'));
    await frame();
    await automation({ op: 'snapshot', name: 'desktop-main' });
    const size = await automation({ op: 'window-size' });
    await report('size', size);
    await automation({ op: 'resize', width: 400, height: 300 });
    await report('shrunk', await until('the window to shrink', async () => {
      const now = await automation({ op: 'window-size' });
      return now.width !== size.width || now.height !== size.height ? now : null;
    }));
    const probe = async (path) => {
      const response = await fetch(path);
      const text = await response.text();
      return { status: response.status, type: response.headers.get('content-type'), entry: text.startsWith('<!doctype html>') || text.startsWith('<!DOCTYPE html>'), length: text.length };
    };
    const script = document.querySelector('script[type="module"][src]');
    await report('served', {
      root: await probe('/'),
      unknown: await probe('/no/such/page'),
      script: script ? await probe(script.getAttribute('src')) : null,
    });
    const capabilities = await settle(bridge().invoke('local_core_request', { request: { command: 'capabilities' } }));
    await report('capabilities', capabilities);
    await report('capabilities-text', JSON.stringify(capabilities.value));
    await report('unknown', await settle(bridge().invoke('no_such_command', {})));
    await report('plugin', await settle(bridge().invoke('plugin:shell|open', { path: 'https://@HOST@/' })));
    await report('missing', await settle(bridge().invoke('open_external_url', {})));
    await report('external', await settle(bridge().invoke('open_external_url', { url: 'HTTPS://@HOST@:443/a b' })));
    await report('refused', await settle(bridge().invoke('open_external_url', { url: 'https://sub.@HOST@/' })));
    await report('update', await settle(bridge().invoke('open_update_url', { url: 'https://@HOST@/', kind: 'download' })));
    const progress = [];
    await report('prepare', await settle(bridge().invoke('prepare_standard_update',
        { version: '99.0.0', protocolMajor: 3, attempt: '', progress: bridge().channel((m) => progress.push(m)) })));
    await report('prepare-bad-channel', await settle(bridge().invoke('prepare_standard_update',
        { version: '99.0.0', protocolMajor: 3, attempt: 'a', progress: 'nope' })));
    await report('cancel', await settle(bridge().invoke('cancel_standard_update', { attempt: '' })));
    const link = document.createElement('a');
    link.href = 'https://@HOST@/blank-target';
    link.target = '_blank';
    link.textContent = 'x';
    document.body.appendChild(link);
    link.click();
    const refusedLink = document.createElement('a');
    refusedLink.href = 'https://sub.@HOST@/blank-target';
    refusedLink.target = '_blank';
    refusedLink.textContent = 'y';
    document.body.appendChild(refusedLink);
    refusedLink.click();
    await report('popup', await settle(Promise.resolve(window.open('https://@HOST@/popup'))).then((r) => r.ok && r.value === null));
    // The clicks' calls went out before this one: once it is answered, the
    // shell has handled them.
    await settle(bridge().invoke('no_such_command', {}));
    location.href = 'https://example.com/elsewhere';
    await report('refused-navigations', await until('the navigation refusal', async () => {
      const refused = await automation({ op: 'refused-navigations' });
      return refused.length ? refused : null;
    }));
    await report('after-navigation', location.href);
  )JS";
  // The search goes on behind the inserted text, so a value that contained the marker itself would
  // not be replaced again without end.
  auto replace = [&js](const std::string& from, const std::string& to) {
    for (size_t p = js.find(from); p != std::string::npos; p = js.find(from, p + to.size()))
      js.replace(p, from.size(), to);
  };
  replace("@HOST@", host);
  ShellRun r = run(js);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];

  EXPECT_EQ(r.reports["origin"]["protocol"], "halvane:");
  EXPECT_EQ(r.reports["origin"]["host"], "app.halvane.invalid");
  EXPECT_EQ(r.reports["bridge"], true);
  // randomUUID gives 32 hex digits and 4 hyphens, 36 characters. randomUUID and crypto.subtle
  // exist only in a secure context, so this also shows that the custom scheme is treated as one.
  EXPECT_EQ(r.reports["crypto"], json({{"uuid", 36}, {"subtle", true}, {"secure", true}}));
  ASSERT_TRUE(r.snapshots.contains("desktop-main"));
  const fs::path shot = r.snapshots["desktop-main"];
  EXPECT_GT(fs::file_size(shot), 1000u) << shot;
  std::ifstream png(shot, std::ios::binary);
  std::string magic(8, '\0');
  png.read(magic.data(), 8);
  // The eight bytes of the PNG signature: 0x89, the three letters, a carriage return, a line feed,
  // 0x1a and a line feed. This checks that the hex transfer kept the bytes and that the file is
  // not just large enough.
  EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n") << shot;
  EXPECT_EQ(r.reports["size"], json({{"width", 1280}, {"height", 800}}));
  // The script asked for 400 by 300. The window must have changed from 1280 by 800 but stop at its
  // minimum, so neither side may fall below 960 and 640.
  EXPECT_GE(r.reports["shrunk"]["width"].get<int>(), 960);
  EXPECT_GE(r.reports["shrunk"]["height"].get<int>(), 640);

  // The real scanner beside the program answers through the bridge whole.
  const json& caps = r.reports["capabilities"];
  // An ASSERT, because the checks below look inside the value, which a refused call does not have.
  ASSERT_EQ(caps["ok"], true) << caps.dump();
  EXPECT_EQ(caps["value"]["ok"], true) << caps.dump();
  EXPECT_EQ(caps["value"]["command"], "capabilities") << caps.dump();
  // In the scanner's own key order, not re-sorted on the way.
  EXPECT_EQ(r.reports["capabilities-text"], scanner_reply(R"({"command":"capabilities"})")) << caps.dump();

  EXPECT_EQ(r.reports["unknown"], json({{"ok", false}, {"error", "Command no_such_command not found"}}));
  EXPECT_EQ(r.reports["plugin"], json({{"ok", false}, {"error", "shell.open not allowed"}}));
  EXPECT_EQ(r.reports["missing"]["error"],
            "invalid args `url` for command `open_external_url`: command open_external_url missing required key url");
  // The address was given with an upper-case scheme, an explicit :443 and a raw space. What the
  // browser must receive is the serialised form, with a lower-case scheme, no default port and the
  // space as %20; the last browser check of this test compares that.
  EXPECT_EQ(r.reports["external"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["refused"], json({{"ok", false}, {"error", "external URL is not allowed"}}));
  EXPECT_EQ(r.reports["update"], json({{"ok", false}, {"error", "update destination is not configured"}}));
  const json& served = r.reports["served"];
  EXPECT_EQ(served["root"]["status"], 200);
  EXPECT_EQ(served["root"]["type"], "text/html");
  EXPECT_EQ(served["root"]["entry"], true);
  // An unknown path gets the entry page itself: status, type, opening text and length all have to
  // equal those of the root. The script check below shows that real files are not swallowed by
  // this rule.
  EXPECT_EQ(served["unknown"], served["root"]);
  ASSERT_TRUE(served["script"].is_object()) << served.dump();
  EXPECT_EQ(served["script"]["status"], 200);
  EXPECT_EQ(served["script"]["type"], "text/javascript");
  EXPECT_EQ(served["script"]["entry"], false);
  // The updater refuses the empty attempt.
  EXPECT_EQ(r.reports["prepare"], json({{"ok", false}, {"error", "invalid-attempt"}}));
  // The text names the argument, the command and the type it found, so a wrong progress value is
  // turned down before the updater judges the attempt.
  EXPECT_EQ(r.reports["prepare-bad-channel"]["error"],
            "invalid args `progress` for command `prepare_standard_update`: invalid type: string \"nope\", expected a "
            "progress channel");
  EXPECT_EQ(r.reports["cancel"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["popup"], true);
  EXPECT_EQ(r.reports["refused-navigations"], json::array({"https://example.com/elsewhere"}));
  // The refused navigation must leave the document where it was, not on a blank or error page.
  EXPECT_EQ(r.reports["after-navigation"], r.reports["origin"]["href"]);
  EXPECT_NE(r.output.find("navigation refused: https://example.com/elsewhere"), std::string::npos) << r.output;

  // The fake browser saw the command's serialised address only: a bare
  // target="_blank" link the application does not handle opens nothing,
  // allowed host or not.
  EXPECT_EQ(opened_when_done(), std::vector<std::string>{"https://" + host + "/a%20b"});

  EXPECT_EQ(r.reports["platform"], "desktop");
}

// A loopback listener that only counts who knocked: the kernel completes the
// handshake of anything that connects, accepted or not.
class Knocks {
 public:
  // No port is set, so bind lets the kernel choose a free one and getsockname reads which. On
  // failure port_ stays 0 and the failure is recorded.
  Knocks() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(a.sin_port);
    // Lets count() take what is queued and stop; a blocking accept would wait for ever when nobody
    // has knocked, which is the result the test wants.
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Knocks() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // Empties the queue, so a second call counts only connections that came after the first. No
  // accepting thread is needed, since connections wait in the queue of up to about 16 until asked
  // for.
  int count() {
    int n = 0;
    for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; ++n) close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// What a hostile script or frame inside the window tries: the bridge from a
// child frame, forged bridge messages, outside requests and inline script.
TEST_F(WindowTest, RefusesChildFramesAndOutsideRequests) {
  // Listens before the script is built, because its port goes into the script's addresses.
  Knocks knocks;
  const std::string host = first_allowed_host();
  // The order gives the checks their meaning. The child's forged messages are posted before
  // child-done, and only then does the top make its own call. The script also waits for the
  // refusal of the style image, the one outside request with no result of its own to await.
  std::string js = R"JS(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push({ directive: e.violatedDirective, uri: e.blockedURI }));
    await report('top-handler', typeof (window.webkit && window.webkit.messageHandlers.halvane));
    // The child frame's own script (frameMain) tries the bridge and says when
    // it is done.
    let childReport = null;
    const childDone = new Promise((done) => window.addEventListener('message', (e) => {
      if (e.data && e.data.childReport) childReport = e.data.childReport;
      if (e.data === 'child-done') done();
    }));
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    await childDone;
    await report('child-handler', childReport && childReport.handler);
    await report('child-global', childReport && childReport.global);
    // The top's own call goes through; it follows the forged one, so once it
    // has answered the forged one has been seen (and refused).
    await report('own-call', await settle(bridge().invoke('open_external_url', { url: 'https://@HOST@/from-top' })));
    // Inline script runs as it is inserted, unless the policy forbids it;
    // the same for a script written into the child's document.
    window.inlineRan = false;
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = "top"';
    document.body.appendChild(inline);
    frame.contentDocument.write('<script>parent.inlineRan = "child"<\/script>');
    frame.contentDocument.close();
    await report('inline-script', window.inlineRan);
    const origin = 'http://127.0.0.1:@PORT@';
    await report('fetch', await settle(fetch(origin + '/fetch').then((r) => r.status)));
    await report('image', await new Promise((done) => { const i = new Image(); i.onload = () => done('loaded'); i.onerror = () => done('error'); i.src = origin + '/image.png'; }));
    await report('socket', await new Promise((done) => { try { const s = new WebSocket('ws://127.0.0.1:@PORT@/ws'); s.onerror = () => done('error'); s.onopen = () => done('open'); } catch (e) { done('thrown'); } }));
    await report('beacon', navigator.sendBeacon(origin + '/beacon', 'x'));
    const style = document.createElement('div');
    style.setAttribute('style', 'width: 10px; height: 10px; background-image: url(' + origin + '/style.png)');
    document.body.appendChild(style);
    await report('self-fetch', await settle(fetch('/').then((r) => r.status)));
    await until('the style image refusal', () => violations.some((v) => v.uri.endsWith('/style.png')));
    await report('violations', violations.map((v) => v.directive));
  )JS";
  auto replace = [&js](const std::string& from, const std::string& to) {
    for (size_t p = js.find(from); p != std::string::npos; p = js.find(from, p + to.size()))
      js.replace(p, from.size(), to);
  };
  replace("@HOST@", host);
  replace("@PORT@", std::to_string(knocks.port()));
  // Runs in the iframe. It uses id 1 for both forgeries, one posing as a call and one as a reply,
  // so that they look like ordinary bridge traffic to the top window's listeners.
  std::string frame_js = R"JS(
    // Reports go through the top window: the child only talks to it.
    top.postMessage({ childReport: {
      handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvane),
      global: typeof window.__HALVANE_DESKTOP__,
    } }, '*');
    // The page script's own call message, posted to the top window.
    top.postMessage({ __halvaneBridge: 'call', id: 1, text: JSON.stringify({ command: 'open_external_url', args: { url: 'https://@HOST@/from-child' } }) }, '*');
    // A forged reply does not settle the top's calls.
    top.postMessage({ __halvaneBridge: 'reply', id: 1, text: JSON.stringify({ ok: true, value: 'forged' }) }, '*');
    top.postMessage('child-done', '*');
  )JS";
  for (size_t p = frame_js.find("@HOST@"); p != std::string::npos; p = frame_js.find("@HOST@", p + host.size())) {
    frame_js.replace(p, 6, host);
  }
  // The second script becomes frameMain; errors in it arrive under 'frame-error', apart from those
  // of main().
  ShellRun r = run(js, 60, frame_js);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  ASSERT_FALSE(r.reports.contains("frame-error")) << r.reports["frame-error"];

  // Even the top document cannot see the raw message handler, although its bridge works, so page
  // script has only the bridge object to call through.
  EXPECT_EQ(r.reports["top-handler"], "undefined");
  EXPECT_EQ(r.reports["child-handler"], "undefined");
  EXPECT_EQ(r.reports["child-global"], "undefined");
  // The value must be the shell's null and not 'forged', which shows that the reply posted by the
  // child settled nothing.
  EXPECT_EQ(r.reports["own-call"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["inline-script"], false);
  EXPECT_EQ(r.reports["fetch"]["ok"], false) << r.reports["fetch"].dump();
  EXPECT_EQ(r.reports["image"], "error");
  // A refused WebSocket may either throw in its constructor or fire an error event; both are
  // accepted, only an open connection is not.
  EXPECT_NE(r.reports["socket"], "open");
  EXPECT_EQ(r.reports["self-fetch"], json({{"ok", true}, {"value", 200}}));
  // Counted after the program has ended, so a late connection would be seen too. The script's own
  // results cannot show this: an image or fetch that failed after reaching the host looks the same
  // to the page as one that was stopped inside the window.
  EXPECT_EQ(knocks.count(), 0) << "a request left the window for a foreign origin";
  std::printf("policy violations seen by the page: %s\n", r.reports["violations"].dump().c_str());
  // Waits up to 5 s, 50 times 100 ms, for the first address. The list must then hold the top's
  // call alone: an extra /from-child line would mean that the forged call had been carried out.
  for (int i = 0; i < 50 && opened().empty(); ++i) usleep(100000);
  EXPECT_EQ(opened(), std::vector<std::string>{"https://" + host + "/from-top"});
}

// One click, one open: the application's own outside links (Settings →
// Attributions) open once each through its handler, and the chat's bare
// links, which have no handler, open nothing in this window.
TEST_F(WindowTest, EachLinkClickOpensOnceAndBareLinksNothing) {
  const std::string host = first_allowed_host();
  json preferences = setup_done();
  // The text holds two addresses, one on the allowed host and one on a subdomain that is not. The
  // bracket and full stop after the first also test where the link ends: the href expected below
  // is /from-chat without them.
  preferences["memo"] = "map (https://" + host + "/from-chat). not https://sub." + host + "/refused";
  // The first launch only stores the preferences, since the application reads them when it starts.
  // JSON text is also a valid JavaScript expression, so the dump can be put into the script as it
  // is.
  ShellRun first =
      run("localStorage.setItem('halvane.local-preferences.v2', JSON.stringify(" + preferences.dump() + "));");
  ASSERT_EQ(first.status, 0) << first.output;
  // Starts again on the same root_, now past the setup wizard and with the memo shown in the chat.
  // The chat links are clicked before the attribution links, so anything they opened would be in
  // the same log.
  ShellRun r = run(R"JS(
    const chat = await until('two chat links', () => {
      const found = [...document.querySelectorAll('.chat-text a')];
      return found.length >= 2 ? found : null;
    });
    await report('chat', chat.map((a) => ({ href: a.href, target: a.target })));
    for (const a of chat) a.click();
    const settings = await until('the settings button', () =>
      document.querySelector('.header-actions button[aria-label="設定"], .header-actions button[aria-label="Settings"]'));
    settings.click();
    const tab = await until('the attributions tab', () => document.querySelectorAll('.settings-tabs [role="tab"]')[6]);
    tab.click();
    const links = await until('the attribution links', () => {
      const found = [...document.querySelectorAll('.settings-content a[target="_blank"]')];
      return found.length >= 6 ? found : null;
    });
    await frame();
    await automation({ op: 'snapshot', name: 'desktop-attributions' });
    await report('links', links.map((a) => a.href));
    for (const a of links) a.click();
    // Answered after the clicks' calls were handled.
    await settle(bridge().invoke('no_such_command', {}));
  )JS");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  ASSERT_EQ(r.reports["chat"].size(), 2u) << r.reports["chat"].dump();
  EXPECT_EQ(r.reports["chat"][0], json({{"href", "https://" + host + "/from-chat"}, {"target", "_blank"}}));
  std::vector<std::string> links = r.reports["links"];
  // The script waits for at least six links; this demands exactly six, so an added or removed
  // attribution shows up here.
  ASSERT_EQ(links.size(), 6u) << r.reports["links"].dump();
  auto seen = opened_when_done();
  // The browsers are separate processes and may write their lines in any order, so both lists are
  // sorted. Equal lists mean that no link opened twice and that the chat links added nothing.
  std::sort(seen.begin(), seen.end());
  std::sort(links.begin(), links.end());
  EXPECT_EQ(seen, links);
}

// The page's local-core requests as the web application sends them, many at
// once: short ones racing folder waits, answered in whatever order the
// scanner processes end. Every call is answered by the real scanner, and
// the window outlives them all.
TEST_F(WindowTest, ConcurrentLocalCoreRequestsAllSucceed) {
  // Stands for C:\Shots: the launch below names the drives folder as the drive root, and the c
  // directory in it plays the drive.
  fs::create_directories(root_ / "drives" / "c" / "Shots");
  // With the default 40 rounds, 12 workers send 480 requests. HALVANE_STRESS_ROUNDS changes the
  // rounds, and the expected total follows.
  const int workers = 12, rounds = env_int("HALVANE_STRESS_ROUNDS", 40);
  // Worker w sends request (w + i) mod 6 in round i, so the workers start at different points: in
  // round 0 each of the six list entries goes out twice. In 40 rounds a worker meets the folder
  // wait six or seven times, for up to 1000 ms each, while others send short requests. An answer
  // counts only if it names the command that was asked, which catches replies given to the wrong
  // call.
  std::string js = R"JS(
    const requests = [
      { command: 'capabilities' },
      { command: 'validate-folder', folder: 'C:\\Shots' },
      { command: 'scan-screenshots', folder: 'C:\\Shots', mapId: 'customs', baselineKey: '__empty__' },
      { command: 'capabilities' },
      { command: 'wait-folder-change', kind: 'screenshots', folder: 'C:\\Shots', timeoutMs: 1000 },
      { command: 'discover-folders', kind: 'screenshots' },
    ];
    let answered = 0;
    const failures = {};
    const worker = async (w) => {
      for (let i = 0; i < @ROUNDS@; ++i) {
        const request = requests[(w + i) % requests.length];
        const r = await settle(bridge().invoke('local_core_request', { request }));
        if (r.ok && r.value && r.value.command === request.command) ++answered;
        else failures[request.command + ': ' + JSON.stringify(r)] = (failures[request.command + ': ' + JSON.stringify(r)] || 0) + 1;
      }
    };
    await Promise.all(Array.from({ length: @WORKERS@ }, (_, w) => worker(w)));
    await report('answered', answered);
    await report('failures', failures);
  )JS";
  auto replace = [&js](const std::string& from, const std::string& to) {
    for (size_t p = js.find(from); p != std::string::npos; p = js.find(from, p + to.size()))
      js.replace(p, from.size(), to);
  };
  replace("@ROUNDS@", std::to_string(rounds));
  replace("@WORKERS@", std::to_string(workers));
  ShellRun r = run(js, 200, "", {"BRANNOCK_DRIVE_ROOT=" + (root_ / "drives").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  // Checked before the total, because its keys hold the failing request with its answer and so
  // explain a low count.
  EXPECT_EQ(r.reports["failures"], json::object()) << r.reports["failures"].dump();
  EXPECT_EQ(r.reports["answered"], workers * rounds);
}

// The page's confirm, alert and prompt appear in dialogs titled with the
// program's name, and the page gets the user's answer.
TEST_F(WindowTest, ScriptDialogsCarryTheProgramsName) {
  // The three calls block the page one after another, and read_messages() answers each with
  // "confirmed". No text is sent back for the prompt, so the page has to receive the default it
  // offered, 'Scav'.
  ShellRun r = run(R"JS(
    await report('confirm', window.confirm('Leave the Room?'));
    window.alert('Saved');
    await report('prompt', window.prompt('Name', 'Scav'));
  )JS",
                   60);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  EXPECT_EQ(r.reports["confirm"], true);
  EXPECT_EQ(r.reports["prompt"], "Scav");
  // Compares number, order and fields at once, so a dialog shown twice or with another title fails
  // here.
  EXPECT_EQ(r.dialogs, json::parse(R"([
    {"kind": "confirm", "title": "Halvane", "message": "Leave the Room?"},
    {"kind": "alert", "title": "Halvane", "message": "Saved"},
    {"kind": "prompt", "title": "Halvane", "message": "Name"}
  ])"));
}

// The window fetches HTTPS documents the way the application does (its
// content policy, an outside origin, no credentials, no cache) from a host
// on loopback whose certificate a test CA signed, the build's map-asset host
// seen through view_host_on_loopback. A document the host answers without a
// CORS header for the window's origin fails as "Load failed" although the
// request arrived (a host whose certificate the window does not trust fails
// the same way, before any request arrives).
TEST_F(WindowTest, FetchesHttpsDocumentsFromATestCaHost) {
  if (!can_view_privately()) GTEST_SKIP() << "needs root to give the program a private view of the trust list";
  const std::string host = first_allowed_host();
  // Must come before run(), since launch() puts the private view in front of the command it
  // builds.
  auto pki = view_host_on_loopback(host);
  const std::string manifest = R"({"version":"0.2.0","protocolMajor":3})";
  // The origin the window's own documents have, scheme and host, as the first test reads them from
  // location. CORS compares this text exactly.
  const std::string cors_origin = "halvane://app.halvane.invalid";
  std::string why_not;
  auto https = https_host_on_443(pki, why_not);
  if (!https) GTEST_SKIP() << "port 443 on loopback is taken: " << why_not;
  using halvane::updater::test::Route;
  // Three cases of the CORS rule: a header naming the window's origin, the wildcard, and no header
  // at all. The wildcard is enough because the request sends no credentials.
  https->route("/update.json",
               Route{.body = manifest,
                     .headers = {{"Access-Control-Allow-Origin", cors_origin}, {"Content-Type", "application/json"}}});
  https->route("/index.json", Route{.body = "{\"maps\":[]}", .headers = {{"Access-Control-Allow-Origin", "*"}}});
  https->route("/no-cors.json", Route{.body = manifest});
  // Fetched as the application would. The accept header is one that CORS allows without a
  // preflight, so the request itself goes straight to the host.
  std::string js = R"JS(
    const get = (path) => settle(fetch('https://@HOST@' + path, { cache: 'no-store', credentials: 'omit', redirect: 'error', headers: { accept: 'application/json' } })
      .then(async (r) => ({ status: r.status, body: await r.text() })));
    await report('manifest', await get('/update.json'));
    await report('index', await get('/index.json'));
    await report('no-cors', await get('/no-cors.json'));
  )JS";
  for (size_t p = js.find("@HOST@"); p != std::string::npos; p = js.find("@HOST@", p + host.size()))
    js.replace(p, 6, host);
  ShellRun r = run(js, 60);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  EXPECT_EQ(r.reports["manifest"], json({{"ok", true}, {"value", {{"status", 200}, {"body", manifest}}}}));
  EXPECT_EQ(r.reports["index"]["ok"], true) << r.reports["index"].dump();
  EXPECT_EQ(r.reports["no-cors"], json({{"ok", false}, {"error", "TypeError: Load failed"}}));
  EXPECT_EQ(https->count("/update.json"), 1u);
  // Shows that the failed document was in fact requested and answered. Without this count, "Load
  // failed" could equally mean an untrusted certificate or a host that was not reached.
  EXPECT_EQ(https->count("/no-cors.json"), 1u);
}

// The application as a deployment builds it, with the update manifest and
// the data index on the download host (a test copy of the program whose web
// build names them), fetches all three documents inside the window from a
// test-CA host on loopback and shows what they say. While the host answers
// 503 the update check fails and the data reads "offline"; once it
// publishes a newer release and the download-host stand-in's newer index,
// with the stand-in's CORS header, the header shows the update notice, the
// settings' data tab reads "Updated" with the new revisions, and the new
// index is the stored last-good copy.
TEST_F(WindowTest, ActsOnTheDownloadHostsHttpsDocuments) {
  if (!can_view_privately()) GTEST_SKIP() << "needs root to give the program a private view of the trust list";
  const std::string origin = DOWNLOAD_ORIGIN;
  auto pki = view_host_on_loopback(origin.substr(origin.find("//") + 2));
  std::string why_not;
  auto https = https_host_on_443(pki, why_not);
  if (!https) GTEST_SKIP() << "port 443 on loopback is taken: " << why_not;
  // Read by launch() in place of the ordinary program for both runs of this test.
  program_ = HTTPS_TEST_PROGRAM;

  using halvane::updater::test::Route;
  const std::string manifest_path = "/update.json";
  const std::string revision_path = "/data/v2/production-data-index-revision.json";
  const std::string index_path = "/data/v2/production-data-index.json";
  // The headers the download-host stand-in sends with its documents; the
  // manifest goes out with the same ones.
  const fs::path documents = DOWNLOAD_DOCUMENTS;
  std::vector<std::pair<std::string, std::string>> headers;
  // Each entry is a pair of name and value; a list keeps their order and allows a name to occur
  // twice.
  for (const auto& h : json::parse(read_text(documents / "headers.json"))) headers.emplace_back(h[0], h[1]);
  // Registers all three documents as unavailable, the index included, so that a request for it
  // would be recorded rather than missed.
  for (const auto& path : {manifest_path, revision_path, index_path}) {
    https->route(path, Route{.status = 503, .body = R"({"error":"maintenance"})", .headers = headers});
  }
  // Reads the root's state once both checks have settled (or after 60 s).
  const std::string settled = R"JS(
    const state = () => {
      const root = document.querySelector('.local-app');
      const notice = document.querySelector('.app-update-notice');
      return {
        check: root && root.getAttribute('data-update-check'),
        data: root && root.getAttribute('data-data-index-status'),
        dataText: root && root.getAttribute('data-data-index-status-text'),
        notice: notice && { kind: notice.getAttribute('data-update-kind'), text: notice.textContent },
      };
    };
    const end = Date.now() + 60000;
    let now = state();
    while (Date.now() < end && !(['failed', 'checked', 'unconfigured'].includes(now.check) && @DONE@)) {
      await frame();
      now = state();
    }
    await report('settled', now);
  )JS";
  // Works on a copy, so the template keeps its marker for the second run, which waits for a
  // different condition.
  auto with_done = [&settled](const std::string& done) {
    std::string js = settled;
    js.replace(js.find("@DONE@"), 6, done);
    return js;
  };
  // Added behind the first run's report, so that run sees the application before setup while the
  // second starts past the wizard, where the header and the settings can be reached.
  const std::string finish_setup =
      "localStorage.setItem('halvane.local-preferences.v2', JSON.stringify(" + setup_done().dump() + "));";
  ShellRun down = run(with_done("['offline', 'failed', 'updated'].includes(now.data)") + finish_setup, 100);
  ASSERT_EQ(down.status, 0) << down.output;
  ASSERT_FALSE(down.reports.contains("script-error")) << down.reports["script-error"];
  EXPECT_EQ(down.reports["settled"], json({{"check", "failed"},
                                           {"data", "offline"},
                                           {"dataText", "ローカルデータを使用中（更新先に接続できません）"},
                                           {"notice", nullptr}}));
  // The two checks run at once: their order is free.
  auto requested = [&https] {
    auto all = https->requests();
    std::sort(all.begin(), all.end());
    return all;
  };
  // The index is absent on purpose: with no revision announced there is nothing to fetch it for.
  // The paths are sorted, and /data comes before /update.
  EXPECT_EQ(requested(), (std::vector<std::string>{revision_path, manifest_path})) << "both checks reach the host";

  const std::string revision = read_text(documents / "production-data-index-revision.json");
  const json announced = json::parse(revision);
  // A version far above the current one, so that it counts as newer. The addresses stay on the
  // download origin.
  const std::string manifest = json{{"version", "99.0.0"},
                                    {"protocolMajor", 3},
                                    {"releaseNotesUrl", origin + "/releases/99.0.0/"},
                                    {"downloadUrl", origin + "/releases/99.0.0/"}}
                                   .dump();
  // Replaces the 503 answers on the same running host; the second launch asks the same addresses
  // again.
  https->route(manifest_path, Route{.body = manifest, .headers = headers});
  https->route(revision_path, Route{.body = revision, .headers = headers});
  https->route(index_path, Route{.body = read_text(documents / "production-data-index.json"), .headers = headers});
  // The condition also asks for the notice, so the script does not report a moment when the data
  // is settled but the notice is not drawn yet. The settings' data tab is found by position, index
  // 4, which does not depend on the language.
  ShellRun up = run(with_done("['offline', 'failed', 'updated'].includes(now.data) && now.notice") + R"JS(
    const settings = await until('the settings button', () =>
      document.querySelector('.header-actions button[aria-label="設定"], .header-actions button[aria-label="Settings"]'));
    settings.click();
    const tab = await until('the data tab', () => document.querySelectorAll('.settings-tabs [role="tab"]')[4]);
    tab.click();
    const data = await until('the data section', () => document.querySelector('.settings-data'));
    const update = document.querySelector('.settings-app-update [role="status"]');
    await report('data-tab', {
      update: update && update.textContent,
      status: data.querySelector('.data-index-status').textContent,
      lines: [...data.querySelectorAll('p')].map((p) => p.textContent),
    });
    const stored = JSON.parse(localStorage.getItem('halvane.production-data-index.v8') || 'null');
    await report('stored', stored && [stored.index.mapDataRevision, stored.index.taskDataRevision]);
    await frame();
    await automation({ op: 'snapshot', name: 'desktop-https-documents' });
  )JS",
                    100);
  ASSERT_EQ(up.status, 0) << up.output;
  ASSERT_FALSE(up.reports.contains("script-error")) << up.reports["script-error"];
  EXPECT_EQ(up.reports["settled"], json({{"check", "checked"},
                                         {"data", "updated"},
                                         {"dataText", "更新しました"},
                                         {"notice", {{"kind", "available"}, {"text", "更新があります"}}}}));
  const json& tab = up.reports["data-tab"];
  ASSERT_TRUE(tab.is_object()) << up.output;
  EXPECT_EQ(tab.value("update", json()), json("更新があります。")) << tab.dump();
  EXPECT_EQ(tab.value("status", json()), json("更新しました")) << tab.dump();
  const std::string map_revision = announced["mapDataRevision"], task_revision = announced["taskDataRevision"];
  const json lines = tab.value("lines", json::array());
  // Looks only at the end of a paragraph, after a colon and a space, so the label in front may be
  // worded in any language while the revision must be shown whole.
  auto shows = [&lines](const std::string& wanted) {
    return std::any_of(lines.begin(), lines.end(), [&](const json& line) {
      return line.is_string() && line.get<std::string>().ends_with(": " + wanted);
    });
  };
  EXPECT_TRUE(shows(map_revision)) << tab.dump();
  EXPECT_TRUE(shows(task_revision)) << tab.dump();
  // The stored copy must carry the revisions announced by the separate revision document, so the
  // index that was saved is the one that was announced.
  EXPECT_EQ(up.reports["stored"], json({map_revision, task_revision}));
  // The host's list covers both launches: the revision and the manifest twice each, the index only
  // once, in the launch where it was available. In sorted order the revision file precedes the
  // index, because a hyphen sorts before a full stop.
  EXPECT_EQ(requested(),
            (std::vector<std::string>{revision_path, revision_path, index_path, manifest_path, manifest_path}));
}

// Two processes one after the other share root_, so what the second reads must have reached the
// disk before the first ended.
TEST_F(WindowTest, LocalStorageSurvivesRestart) {
  ShellRun first = run(R"JS(
    localStorage.setItem('halvane.window-test', 'kept-' + location.host);
    await report('stored', localStorage.getItem('halvane.window-test'));
  )JS");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(first.reports["stored"], "kept-app.halvane.invalid");
  // The folder lies under the XDG_DATA_HOME that launch() sets, so this also shows that the web
  // view follows that variable.
  EXPECT_TRUE(fs::exists(root_ / "data" / APP_IDENTIFIER)) << "web-view data is not in the user's data folder";
  ShellRun second = run(R"JS(
    await report('read', localStorage.getItem('halvane.window-test'));
  )JS");
  ASSERT_EQ(second.status, 0) << second.output;
  // The value was built from location.host, so it also shows that the origin was the same name
  // when it was written.
  EXPECT_EQ(second.reports["read"], "kept-app.halvane.invalid");
}

// The program as a user starts it opens its window and keeps running until
// closed; the variable alone, without the flag, opens no channel.
TEST_F(WindowTest, PlainProgramStartsAndRuns) {
  // A real listening socket, so a program that wrongly followed the variable would connect and be
  // noticed.
  Channel channel;
  // The 8 s include the start of the display server. launch() watches the channel for that whole
  // time, so a late connection would still set connected.
  ShellRun r = launch({}, {"HALVANE_AUTOMATION_SOCKET=" + channel.socket.string()}, 8, &channel);
  // timeout(1) ends it after 8 s: exit status 124 means it was still running.
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 124) << r.output;
  EXPECT_FALSE(r.connected);
  // A program can keep running although its window failed to open, so the output is searched as
  // well as the status.
  EXPECT_EQ(r.output.find("failed to setup app"), std::string::npos) << r.output;
}

// A channel another user could reach, or a flag without its variable, stops
// the program before it opens a window.
TEST_F(WindowTest, RefusesAnAutomationChannelItCannotTrust) {
  // Each case breaks one rule and keeps the other: the first has flag and variable but an open
  // directory, the second a private directory but no variable. So each message can come only from
  // its own rule.
  struct Case {
    const char* name;
    bool open_directory;
    bool with_variable;
    std::string error;
  } cases[] = {
      {"directory others may enter", true, true,
       "halvane-desktop: automation channel refused: others may enter the automation directory (it must be 0700)"},
      {"flag alone", false, false,
       "halvane-desktop: --automation-socket needs HALVANE_AUTOMATION_SOCKET naming the same socket"},
  };
  for (const auto& c : cases) {
    // A fresh channel for each case, so the loosened directory of the first does not carry over to
    // the second.
    Channel channel;
    // Adds entry rights for group and others, 0711 in place of 0700. They still could not list the
    // directory, yet that is already enough to be refused.
    if (c.open_directory)
      fs::permissions(channel.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::vector<std::string> env;
    if (c.with_variable) env.push_back("HALVANE_AUTOMATION_SOCKET=" + channel.socket.string());
    ShellRun r = launch({"--automation-socket=" + channel.socket.string()}, env, 30, &channel);
    ASSERT_TRUE(WIFEXITED(r.status)) << c.name << "\n" << r.output;
    // timeout and xvfb-run pass the program's own exit status on, so 2 is the program's refusal
    // and differs from the 124 of a run that was cut off.
    EXPECT_EQ(WEXITSTATUS(r.status), 2) << c.name << "\n" << r.output;
    EXPECT_FALSE(r.connected) << c.name;
    // The message may go to either output stream, since launch() joins both in the log.
    EXPECT_NE(r.output.find(c.error), std::string::npos) << c.name << "\n" << r.output;
  }
}

}  // namespace
