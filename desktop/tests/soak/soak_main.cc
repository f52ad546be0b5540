// The soak of the real window: halvane-desktop under an X server of its own,
// with the real brannock beside it over generated game folders. This driver
// writes log lines and screenshots while the page's script moves through the
// setup wizard and the settings and the watch loops run. It counts the
// minutes, the local-core requests answered, the crashes and the sanitizer
// reports, and restarts the program after a crash until the time is up.
//
//   halvane_soak --minutes M [--program PATH] [--output DIR] [--fixture DIR]
//                [--round-seconds S]
//
// Exit status 0 only with no crash, no sanitizer report, no failed request
// and at least one request answered.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/soak/game_folders.h"
#include "tests/soak/soak_script.h"
#include "tests/soak/window_harness.h"

namespace {

namespace fs = std::filesystem;
using halvane::soak::AutomationListener;
using halvane::soak::GameFolders;
using halvane::soak::Launch;
using halvane::soak::LineReader;
using halvane::soak::Xvfb;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Defaults for a soak without arguments; the program and the fixture come from macros set at build
// time. An empty output means a temporary folder named by process id, and the round length goes to
// the page in milliseconds, 75 as 75000.
struct Options {
  double minutes = 3;
  fs::path program = SOAK_DESKTOP_PROGRAM;
  fs::path output;
  fs::path fixture = SOAK_LOG_FIXTURE;
  int round_seconds = 75;
};

// Gathered across all runs and read by run_soak at the end. A page report carries running totals
// since its load began, so a later one replaces the earlier under the same load id, and the loads
// are then added up.
struct Totals {
  double minutes = 0;
  int runs = 0;
  int crashes = 0;
  int hangs = 0;
  std::vector<std::string> ends;      // how each run ended
  std::map<std::string, json> loads;  // the last report of each page load
  std::vector<std::string> script_errors;
};

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moving i on here makes the loop skip the value. A flag at the very end gets an empty string,
    // which atof and atoi turn into 0, and the check at the end refuses that for the minutes and
    // the round length.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--minutes") o.minutes = std::atof(value().c_str());
    else if (a == "--program") o.program = value();
    else if (a == "--output") o.output = value();
    else if (a == "--fixture") o.fixture = value();
    else if (a == "--round-seconds") o.round_seconds = std::atoi(value().c_str());
    else {
      std::fprintf(stderr,
                   "usage: halvane_soak --minutes M [--program PATH] [--output DIR] [--fixture DIR] "
                   "[--round-seconds S]\n");
      return false;
    }
  }
  return o.minutes > 0 && o.round_seconds > 0;
}

// The caller's sanitizer options with the soak's report files added.
std::string sanitizer_env(const char* name, const fs::path& prefix) {
  // Inherited options stay in front, joined by a colon: detect_leaks=0 becomes
  // detect_leaks=0:log_path=...:exitcode=86. The 86 is what run_once looks for in the exit status.
  const char* inherited = std::getenv(name);
  std::string value = inherited && *inherited ? std::string(inherited) + ":" : std::string();
  return std::string(name) + "=" + value + "log_path=" + prefix.string() + ":exitcode=86";
}

// The threads of a hung program and of its web processes, written beside its
// output when gdb is at hand, so a hang can be read after it is stopped.
void dump_threads(pid_t pid, const fs::path& output) {
  const char* gdb = "/usr/bin/gdb";
  if (::access(gdb, X_OK) != 0) return;
  std::ofstream(output) << "";
  for (const auto& [process, name] : halvane::soak::process_tree(pid)) {
    if (name == "bwrap" || name == "xdg-dbus-proxy" || name == "brannock") continue;
    std::ofstream(output, std::ios::app) << "=== " << name << " " << process << "\n";
    Launch dump;
    dump.program = "/bin/sh";
    // The shell is there for the redirection, and appends after the heading, whose stream is
    // already closed. The output path is quoted because the shell would otherwise split it at a
    // space.
    dump.args = {"-c", std::string(gdb) + " -p " + std::to_string(process) + " -batch -ex 'thread apply all bt 40' >>" +
                           halvane::soak::shell_quote(output.string()) + " 2>&1"};
    dump.output = "/dev/null";
    std::string error;
    pid_t child = halvane::soak::spawn(dump, error);
    if (child < 0) return;
    int status = 0;
    if (!halvane::soak::wait_for_exit(child, seconds(120), status))
      halvane::soak::stop_group(child, seconds(5), status);
  }
  std::fprintf(stderr, "soak: the hung program's threads are in %s\n", output.c_str());
}

// Takes one line from the channel. It is JSON twice over: an outer message with op log, whose text
// holds another JSON document with key and value. Parsing without exceptions yields a value that
// is no object on bad text, so such lines are dropped.
void handle_line(const std::string& line, Totals& totals, Clock::time_point& last_report) {
  json m = json::parse(line, nullptr, false);
  if (!m.is_object() || m.value("op", "") != "log") return;
  json j = json::parse(m.value("text", std::string()), nullptr, false);
  if (!j.is_object()) return;
  const std::string key = j.value("key", "");
  if (key == "soak" && j["value"].is_object()) {
    totals.loads[j["value"].value("load", "?")] = j["value"];
    // Only a soak report renews the time that the hang check in run_once reads; a script error
    // leaves it as it is.
    last_report = Clock::now();
  } else if (key == "script-error") {
    totals.script_errors.push_back(j["value"].dump());
    std::fprintf(stderr, "soak: page script error: %s\n", j["value"].dump().c_str());
  }
}

// One start of the program, until the deadline or its end.
void run_once(const Options& o, const fs::path& root, const Xvfb& x, GameFolders& game, Clock::time_point deadline,
              Totals& totals) {
  ++totals.runs;
  // Must exist before the launch, because the program gets the socket's path in its arguments and
  // environment.
  AutomationListener listener;
  if (!listener.ok()) {
    std::fprintf(stderr, "soak: cannot listen for the automation channel\n");
    std::exit(2);
  }
  const fs::path sanitizer_prefix = o.output / "sanitizer" / "report";
  Launch launch;
  launch.program = o.program;
  launch.args = {"--automation-socket=" + listener.socket().string()};
  // Home, data, cache and config lie under the soak's own root, away from the user's. The second
  // screenshot folder needs no variable: it lies in Documents under this HOME.
  launch.env = {"DISPLAY=" + x.display(),
                "HOME=" + (root / "home").string(),
                "XDG_DATA_HOME=" + (root / "data").string(),
                "XDG_CACHE_HOME=" + (root / "cache").string(),
                "XDG_CONFIG_HOME=" + (root / "config").string(),
                "EFT_SCREENSHOTS_DIR=" + game.screenshots()[0].string(),
                "EFT_LOGS_DIR=" + game.logs().string(),
                "HALVANE_URL_OPENER=/bin/true",
                "HALVANE_AUTOMATION_SOCKET=" + listener.socket().string(),
                sanitizer_env("ASAN_OPTIONS", sanitizer_prefix),
                sanitizer_env("UBSAN_OPTIONS", sanitizer_prefix),
                sanitizer_env("TSAN_OPTIONS", sanitizer_prefix)};
  launch.output = o.output / ("run-" + std::to_string(totals.runs) + ".txt");
  std::string error;
  pid_t pid = halvane::soak::spawn(launch, error);
  if (pid < 0) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    std::exit(2);
  }
  int status = 0;
  bool ended = false;
  bool closed_at_deadline = false;
  bool hung = false;
  const auto started = Clock::now();
  // A program that does not connect within three minutes skips the loop; its end then counts as a
  // hang or a crash, since closed_at_deadline stays false.
  int fd = listener.accept_from(pid, seconds(180));
  if (fd >= 0) {
    json config = {{"screenshots", {game.screenshots()[0].string(), game.screenshots()[1].string()}},
                   {"logs", game.logs().string()},
                   {"roundMs", o.round_seconds * 1000},
                   {"pauseMs", 700},
                   {"reportMs", 5000},
                   {"settingsLabels", {"Settings", "設定"}},
                   {"preferencesKey", "halvane.local-preferences.v2"}};
    // dump escapes the script's line breaks, so the whole script travels as one line and the
    // newline added here ends the message.
    std::string first = json{{"script", halvane::soak::soak_script(config)}}.dump() + "\n";
    // MSG_NOSIGNAL turns a closed channel into a failed send; without it SIGPIPE could kill the
    // driver.
    if (::send(fd, first.data(), first.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(first.size())) {
      std::fprintf(stderr, "soak: cannot send the script\n");
    }
    LineReader reader(fd);
    auto last_report = Clock::now();
    auto next_lines = Clock::now(), next_shot = Clock::now(), next_session = Clock::now() + std::chrono::minutes(4);
    for (;;) {
      // The wait lasts at most 200 ms, so the timed work below goes on even when the page is
      // silent.
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 200);
      std::vector<std::string> lines;
      bool open = reader.read(lines);
      // Lines read together with the end of the channel are handled before the loop looks at
      // `open`, so a last report still counts.
      for (const auto& line : lines) handle_line(line, totals, last_report);
      const auto now = Clock::now();
      if (now >= next_lines) {
        game.append_log_lines();
        next_lines = now + milliseconds(900);
      }
      if (now >= next_shot) {
        game.take_screenshot(40);
        next_shot = now + milliseconds(3500);
      }
      if (now >= next_session) {
        game.new_session();
        next_session = now + std::chrono::minutes(4);
      }
      // Checked ahead of the closed channel, so that a program already gone gives its status here;
      // one that is still ending is left to the wait after the loop.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      if (!open) break;
      // The page is told to report every 5 seconds, so 120 seconds of silence is some 24 reports
      // missed.
      if (now - last_report > seconds(120)) {
        ++totals.hangs;
        hung = true;
        std::fprintf(stderr, "soak: run %d: the page stopped reporting; stopping the program\n", totals.runs);
        // The threads are dumped before the group is stopped, while there is still a process to
        // attach to.
        dump_threads(pid, o.output / ("run-" + std::to_string(totals.runs) + "-threads.txt"));
        halvane::soak::stop_group(pid, seconds(10), status);
        ended = true;
        break;
      }
      if (now >= deadline) {
        closed_at_deadline = true;
        break;
      }
    }
    ::close(fd);  // the program ends with its channel
  }
  // Reached after the deadline, a closed channel or no connection. A program that outlives the 90
  // seconds counts as hung; one stopped in the loop has `ended` set and is not counted twice.
  if (!ended && !halvane::soak::wait_for_exit(pid, seconds(90), status)) {
    std::fprintf(stderr, "soak: run %d: the program did not end with its channel; stopping it\n", totals.runs);
    dump_threads(pid, o.output / ("run-" + std::to_string(totals.runs) + "-threads.txt"));
    ++totals.hangs;
    hung = true;
    halvane::soak::stop_group(pid, seconds(10), status);
  }
  ::kill(-pid, SIGKILL);  // brannock children still waiting on a folder
  totals.minutes += std::chrono::duration<double>(Clock::now() - started).count() / 60.0;
  // Ending with the channel closed at the deadline is exit status 1 (86 when a
  // sanitizer reported at exit, counted below); any other end is a crash.
  const bool clean = closed_at_deadline && WIFEXITED(status) && (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 86);
  std::string end = "run " + std::to_string(totals.runs) + ": " + halvane::soak::describe_status(status);
  // The hang is tested first so that a run counts as a hang or a crash, not both. A program that
  // exits with 0 ahead of the deadline is a crash here.
  if (hung) {
    end += " (stopped after a hang; output in " + launch.output.string() + ")";
  } else if (!clean) {
    ++totals.crashes;
    end += " (crash; output in " + launch.output.string() + ")";
  }
  totals.ends.push_back(end);
  std::fprintf(stderr, "soak: %s\n", end.c_str());
}

// Counts heading lines, not files: a file with two runtime errors adds 2. Only the first ten texts
// are kept for printing, while the count goes on past them.
int count_reports(const fs::path& prefix, std::vector<std::string>& firsts) {
  int reports = 0;
  for (const auto& file : halvane::soak::sanitizer_logs(prefix)) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
          line.find("ERROR: LeakSanitizer") != std::string::npos ||
          line.find("WARNING: ThreadSanitizer") != std::string::npos ||
          line.find("runtime error:") != std::string::npos) {
        ++reports;
        if (firsts.size() < 10) firsts.push_back(file.filename().string() + ": " + line);
      }
    }
  }
  return reports;
}

int run_soak(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) return 2;
  if (o.output.empty()) o.output = fs::temp_directory_path() / ("halvane-soak-" + std::to_string(getpid()));
  fs::create_directories(o.output / "sanitizer");
  // A reused output folder may hold reports of an earlier soak, which would be counted as this
  // one's.
  for (const auto& old : halvane::soak::sanitizer_logs(o.output / "sanitizer" / "report")) fs::remove(old);
  const fs::path root = o.output / "world";
  // Emptied once, ahead of the loop: the first run meets a fresh home, while a restart finds what
  // the run before it stored.
  fs::remove_all(root);
  fs::create_directories(root / "home");
  std::string error;
  auto x = Xvfb::start(error);
  if (!x) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 2;
  }
  // Shared by all runs, so its files and counts go on across restarts. It has to come after
  // remove_all, which would delete its folders.
  GameFolders game(root, o.fixture);
  Totals totals;
  // Converted through seconds as a double so that fractions work: 0.5 minutes gives 30 seconds.
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.minutes * 60));
  while (Clock::now() < deadline) run_once(o, root, *x, game, deadline, totals);

  long scanner_errors = 0;
  std::vector<std::string> scanner_texts;
  long answered = 0, failed = 0, actions = 0, action_errors = 0, setups = 0;
  std::map<std::string, long> by_command;
  std::vector<std::string> errors, action_failures;
  // Adds the last report of each load: one that reported 12 answers and then 30 adds 30. A missing
  // field counts as 0 or as an empty list.
  for (const auto& [load, r] : totals.loads) {
    answered += r.value("answered", 0L);
    failed += r.value("failed", 0L);
    actions += r.value("actions", 0L);
    action_errors += r.value("actionErrors", 0L);
    setups += r.value("setups", 0L);
    scanner_errors += r.value("scannerErrors", 0L);
    for (const auto& e : r.value("scannerErrorTexts", json::array())) scanner_texts.push_back(e.get<std::string>());
    const json commands = r.value("byCommand", json::object());
    for (const auto& [command, n] : commands.items()) by_command[command] += n.get<long>();
    for (const auto& e : r.value("errors", json::array())) errors.push_back(e.get<std::string>());
    for (const auto& e : r.value("actionFailures", json::array())) action_failures.push_back(e.get<std::string>());
  }
  std::vector<std::string> report_lines;
  const int reports = count_reports(o.output / "sanitizer" / "report", report_lines);

  std::printf("soak: %.1f minutes in %d run(s), %zu page loads, %ld setups, %ld page actions (%ld not completed)\n",
              totals.minutes, totals.runs, totals.loads.size(), setups, actions, action_errors);
  std::printf("soak: game folders: %zu log lines, %zu screenshots\n", game.log_lines(), game.screenshots_taken());
  std::string commands;
  for (const auto& [command, n] : by_command) commands += " " + command + "=" + std::to_string(n);
  std::printf("soak: requests answered by command:%s\n", commands.c_str());
  for (const auto& e : totals.ends) std::printf("soak: %s\n", e.c_str());
  for (const auto& e : errors) std::printf("soak: failed request: %s\n", e.c_str());
  std::printf("soak: scanner replies with ok false: %ld\n", scanner_errors);
  for (const auto& e : scanner_texts) std::printf("soak: scanner error reply: %s\n", e.c_str());
  for (const auto& e : action_failures) std::printf("soak: page action not completed: %s\n", e.c_str());
  for (const auto& e : report_lines) std::printf("soak: sanitizer: %s\n", e.c_str());
  std::printf("SOAK minutes=%.1f requests_answered=%ld requests_failed=%ld crashes=%d hangs=%d sanitizer_reports=%d\n",
              totals.minutes, answered, failed, totals.crashes, totals.hangs, reports);
  std::printf("soak: output in %s\n", o.output.c_str());
  // Scanner replies with ok false and page actions not completed are printed but do not fail the
  // soak. With no request answered it fails, since nothing was exercised.
  const bool passed = totals.crashes == 0 && totals.hangs == 0 && reports == 0 && failed == 0 && answered > 0 &&
                      totals.script_errors.empty();
  return passed ? 0 : 1;
}

}  // namespace

// A failure the soak cannot go on from (a folder it could not make, a server it could not start) ends it with its
// reason.
int main(int argc, char** argv) {
  try {
    // A 2 from run_soak means wrong arguments or a start that failed; an exception gives 1, as
    // does a soak that did not pass.
    return run_soak(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "soak: unknown exception\n");
  }
  return 1;
}
