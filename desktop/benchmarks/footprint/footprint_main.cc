// Footprint of the desktop window beside a bare WebKitGTK window of ours
// showing the same web build with no bridge. Each window runs for the given
// minutes idle (the desktop's watch loops running over generated game
// folders), then as long in a Room of the local Room server whose other
// members send positions. Printed per run: CPU time and peak resident memory
// of the window's whole process tree, and the ratios to the bare window.
//
//   halvane_footprint --room-port PORT [--minutes M] [--members N] [--position-ms MS]
//                     [--phases idle,room] [--desktop PATH] [--bare PATH] [--room-server PATH]
//                     [--output DIR]
//
// The web build embedded in both windows must name http://127.0.0.1:PORT as
// its Room server (VITE_ROOM_SERVER_URL); scripts/footprint.sh builds it so.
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
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "benchmarks/footprint/room_members.h"
#include "tests/soak/game_folders.h"
#include "tests/soak/soak_script.h"
#include "tests/soak/window_harness.h"

namespace {

namespace fs = std::filesystem;
using halvane::footprint::RoomMembers;
using halvane::footprint::RoomTarget;
using halvane::soak::AutomationListener;
using halvane::soak::Launch;
using halvane::soak::LineReader;
using halvane::soak::TreeFigures;
using halvane::soak::TreeSampler;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Finishes the first-start setup, and in a Room run creates a Room through
// the application's own dialog; says what it did through `say`.
constexpr const char* kScript = R"JS((() => {
if (window.top !== window) return;
const config = @CONFIG@;
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.halvaneAutomation;
const say = (text) => {
  if (channel) channel.postMessage(JSON.stringify({ op: 'log', text: 'halvane-footprint: ' + text }));
  else document.title = 'halvane-footprint: ' + text;
};
@HELPERS@
// The Room the application creates, read from its own create request's answer.
const nativeFetch = window.fetch.bind(window);
window.fetch = async (input, init) => {
  const response = await nativeFetch(input, init);
  try {
    const url = new URL(String(input && input.url || input), location.href);
    if (url.pathname.endsWith('/rooms') && String(init && init.method || 'GET').toUpperCase() === 'POST') {
      response.clone().json().then((b) => say('room ' + JSON.stringify({ roomId: b.metadata.roomId, inviteCode: b.inviteCode, mapId: b.metadata.mapId, mode: b.metadata.mode })));
    }
  } catch (e) {}
  return response;
};
(async () => {
  try {
    const app = await until('the application', () => q('.local-app[data-setup]'));
    if (app.getAttribute('data-setup') === 'open') await until('the setup wizard', () => q('.setup-modal'));
    while (q('.setup-modal')) {
      const terms = q('.setup-modal .setup-terms input[type="checkbox"]');
      if (terms && !terms.checked) terms.click();
      const name = q('.setup-profile input:not([type])');
      if (name && name.value !== 'Footprint') setValue(name, 'Footprint');
      const folders = qa('.setup-modal .folder-field select');
      folders.forEach((s, i) => { if (s.value === '' && config.folders[i]) setValue(s, config.folders[i]); });
      const next = enabled(q('.setup-modal .setup-actions .primary-button'));
      if (next) next.click();
      await sleep(500);
    }
    await until('the map', () => q('.map-view[data-map-status="loaded"]'));
    say('ready');
    if (!config.room) return;
    (await until('the create-Room button', () => qa('button[aria-label]').find((b) => config.createLabels.includes(b.getAttribute('aria-label'))))).click();
    (await until('the create form', () => enabled(q('.room-form button[type="submit"]')))).click();
    await until('the Room', () => q('.participant-self'));
    say('joined');
  } catch (e) {
    say('error ' + String(e && e.message || e));
  }
})();
})();
)JS";

// Settings of one benchmark session. The program and fixture paths default to values compiled in
// by the build, and all but the fixture can be replaced on the command line. A `room_port` of 0
// means not given, which parse_args accepts only for a purely idle session.
struct Options {
  double minutes = 10;
  int members = 2;
  int position_ms = 1000;
  int room_port = 0;
  std::vector<std::string> phases{"idle", "room"};
  fs::path desktop = FOOTPRINT_DESKTOP;
  fs::path bare = FOOTPRINT_BARE_WINDOW;
  fs::path room_server = FOOTPRINT_ROOM_SERVER;
  fs::path fixture = FOOTPRINT_LOG_FIXTURE;
  fs::path output;
};

// One row of the final table. `note` stays empty unless something went wrong in the run, and
// `positions` stays 0 when no members were started.
struct Result {
  std::string window, phase;
  TreeFigures figures;
  double minutes = 0;
  double load_before = 0, load_after = 0;
  long positions = 0;
  std::string note;
};

// Reads the first field of /proc/loadavg, the one-minute average. The result is 0 if the file
// cannot be read.
double load_average() {
  double one = 0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

// Fills the page script's configuration. The script gives the i-th empty folder field the i-th
// entry of `folders`, so the caller's order, screenshots and then logs, has to match the wizard's.
// The button is looked up by either language's label.
std::string script_for(bool room, const std::vector<std::string>& folders) {
  json config{{"room", room}, {"folders", folders}, {"createLabels", {"Create room", "Roomを作成"}}, {"waitMs", 60000}};
  return halvane::soak::with_config(kScript, config);
}

// Reads the target from the page's "room {...}" message. The marker may stand anywhere in the
// text, but all that follows it must be one JSON object; parsing is non-throwing, so anything else
// yields nullopt. Absent fields become empty strings, and an absent mode becomes "pve".
std::optional<RoomTarget> parse_room(const std::string& text, int port) {
  const std::string key = "halvane-footprint: room ";
  auto at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  json j = json::parse(text.substr(at + key.size()), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return RoomTarget{static_cast<std::uint16_t>(port), j.value("roomId", ""), j.value("inviteCode", ""),
                    j.value("mapId", ""), j.value("mode", "pve")};
}

// The message texts a window sent: automation log lines, or title lines on standard output.
void collect_texts(LineReader* reader, const fs::path& output, std::vector<std::string>& texts, size_t& seen) {
  // With a reader, the texts come from the automation channel and `seen` is left alone. Without
  // one, they come from the output file.
  if (reader) {
    std::vector<std::string> lines;
    reader->read(lines);
    for (const auto& line : lines) {
      json m = json::parse(line, nullptr, false);
      if (m.is_object() && m.value("op", "") == "log") texts.push_back(m.value("text", std::string()));
    }
    return;
  }
  std::ifstream in(output);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    // The file is read from its start on each call, and `seen` holds how many lines earlier calls
    // consumed. With `seen` at 3 and five lines in the file, the first three are skipped, the last
    // two are examined, and `seen` becomes 5.
    if (n++ < seen) continue;
    if (line.rfind("title: ", 0) == 0) texts.push_back(line.substr(7));
  }
  seen = n;
}

// Performs one measured run: prepares fresh folders, starts the Room server if the phase needs it,
// starts the window, samples its process tree until the time is up, then takes everything down.
// Failures do not throw from here on purpose-built paths; they end up in `note`, so the session
// goes on to the next run.
Result run(const Options& o, const std::string& window, const std::string& phase, const std::string& display,
           int index) {
  Result r;
  r.window = window;
  r.phase = phase;
  const fs::path root = o.output / ("run-" + std::to_string(index) + "-" + window + "-" + phase);
  // Leftovers of an earlier run in the same output directory would let the window skip its
  // first-start setup and change what is measured.
  fs::remove_all(root);
  fs::create_directories(root / "home");
  halvane::soak::GameFolders game(root, o.fixture);
  const bool desktop = window == "desktop";
  const bool room = phase == "room";
  const std::string script = script_for(room, {game.screenshots()[0].string(), game.logs().string()});

  AutomationListener listener;
  Launch launch;
  launch.output = root / "output.txt";
  // Every storage location points below `root`, so the two windows share no profile and the user's
  // own profile is not touched.
  launch.env = {"DISPLAY=" + display,
                "HOME=" + (root / "home").string(),
                "XDG_DATA_HOME=" + (root / "data").string(),
                "XDG_CACHE_HOME=" + (root / "cache").string(),
                "XDG_CONFIG_HOME=" + (root / "config").string(),
                "EFT_SCREENSHOTS_DIR=" + game.screenshots()[0].string(),
                "EFT_LOGS_DIR=" + game.logs().string(),
                "HALVANE_URL_OPENER=/bin/true"};
  // Both windows get the same script by different routes: the desktop receives it over its
  // automation socket once connected, the bare window reads it from a file named on its command
  // line.
  if (desktop) {
    launch.program = o.desktop;
    launch.args = {"--automation-socket=" + listener.socket().string()};
    launch.env.push_back("HALVANE_AUTOMATION_SOCKET=" + listener.socket().string());
  } else {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // window is spawned.
    std::ofstream(root / "script.js") << script;
    launch.program = o.bare;
    launch.args = {"--script", (root / "script.js").string()};
  }

  // Stays -1 in an idle run, which is how the cleanup at the end knows there is no server to stop.
  pid_t server = -1;
  if (room) {
    Launch s;
    s.program = o.room_server;
    s.args = {"--port", std::to_string(o.room_port), "--threads", "1"};
    s.output = root / "room-server.txt";
    std::string error;
    server = halvane::soak::spawn(s, error);
    if (server < 0) {
      r.note = error;
      return r;
    }
    // The server prints its port once it listens.
    const auto end = Clock::now() + seconds(20);
    // Looks for the port's digits in the server's output every 100 ms. Running out of the 20
    // seconds does not end the run; the window is started anyway.
    while (Clock::now() < end) {
      std::ifstream in(s.output);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find(std::to_string(o.room_port)) != std::string::npos) break;
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  r.load_before = load_average();
  std::string error;
  pid_t pid = halvane::soak::spawn(launch, error);
  if (pid < 0) {
    r.note = error;
    return r;
  }
  // Taken before the automation channel is awaited, so that wait, up to 180 seconds, counts
  // towards the run's minutes, as start-up does for the bare window.
  const auto started = Clock::now();
  int fd = -1;
  std::unique_ptr<LineReader> reader;
  if (desktop) {
    fd = listener.accept_from(pid, seconds(180));
    if (fd >= 0) {
      // The script travels as one JSON object on one line; dump() escapes the script's own line
      // breaks, so the final newline is the only one. MSG_NOSIGNAL keeps a peer that has already
      // gone from killing the benchmark with SIGPIPE.
      std::string first = json{{"script", script}}.dump() + "\n";
      ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
      reader = std::make_unique<LineReader>(fd);
    } else {
      // The run still continues and is measured. With no reader, collect_texts falls back to the
      // output file.
      r.note = "no automation channel";
    }
  }
  // Follows the tree below the window's process. The Room server is a separate child and the
  // members are a thread of the benchmark itself, so neither belongs to that tree.
  TreeSampler sampler(pid);
  std::unique_ptr<RoomMembers> members;
  std::vector<std::string> texts;
  size_t seen = 0;
  // Fractions of a minute are kept: 0.5 gives a deadline 30 seconds after the start.
  const auto deadline =
      started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.minutes * 60));
  auto next_sample = Clock::now();
  int status = 0;
  bool ended = false;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(100));
    // Messages are polled about every 100 ms but the tree is sampled at most every 500 ms. The
    // next time is counted from the end of a sample, so a slow one does not cause a burst of
    // catching up.
    if (Clock::now() >= next_sample) {
      sampler.sample();
      next_sample = Clock::now() + milliseconds(500);
    }
    collect_texts(reader.get(), launch.output, texts, seen);
    for (const auto& t : texts) {
      // Only the first error is kept, since later ones are often its consequences.
      if (t.find("halvane-footprint: error") != std::string::npos && r.note.empty()) r.note = t;
      // The first Room message that parses starts the members; once they exist, further ones are
      // ignored, so there is a single group of members per run.
      if (room && !members) {
        if (auto target = parse_room(t, o.room_port))
          members = std::make_unique<RoomMembers>(*target, o.members, o.position_ms);
      }
    }
    // Without this, the next pass would examine the same messages again.
    texts.clear();
    // A match means the process has been reaped, so `ended` keeps the cleanup from stopping it a
    // second time. The exit status replaces any earlier note.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      r.note = "ended early: " + halvane::soak::describe_status(status);
      break;
    }
  }
  // One last sample picks up what happened since the previous one. It has to come before the
  // window is stopped, while there is still a tree to read.
  sampler.sample();
  r.figures = sampler.figures();
  r.minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60.0;
  r.load_after = load_average();
  // Joining fewer members than asked for lightens the load on the window, so the shortfall is
  // appended to the note rather than hidden in the figures.
  if (members) {
    r.positions = members->positions_sent();
    if (members->joined() < o.members) r.note += " only " + std::to_string(members->joined()) + " member(s) joined";
  } else if (room && r.note.empty()) {
    r.note = "no Room was created";
  }
  // Destroying the members closes their connections and joins their thread while the server is
  // still up. The window follows, and the server goes last.
  members.reset();
  if (fd >= 0) ::close(fd);
  // The negative pid in the kill addresses the whole process group, so processes still left in it
  // are ended even when the window itself exited early.
  if (!ended) halvane::soak::stop_group(pid, seconds(15), status);
  ::kill(-pid, SIGKILL);
  if (server > 0) {
    int s = 0;
    halvane::soak::stop_group(server, seconds(5), s);
  }
  return r;
}

// Fills `o` from the command line and returns false for anything that should print the usage text.
// Later options override earlier ones.
bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances `i` past the value it takes. A missing value reads as an empty string, which atof
    // and atoi turn into 0, so a trailing `--minutes` is refused by the final check.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--minutes") o.minutes = std::atof(value().c_str());
    else if (a == "--members") o.members = std::atoi(value().c_str());
    else if (a == "--position-ms") o.position_ms = std::atoi(value().c_str());
    else if (a == "--room-port") o.room_port = std::atoi(value().c_str());
    else if (a == "--desktop") o.desktop = value();
    else if (a == "--bare") o.bare = value();
    else if (a == "--room-server") o.room_server = value();
    else if (a == "--output") o.output = value();
    else if (a == "--phases") {
      // The given list replaces the default phases instead of adding to them.
      o.phases.clear();
      std::stringstream list(value());
      for (std::string p; std::getline(list, p, ',');) o.phases.push_back(p);
    } else {
      return false;
    }
  }
  for (const auto& p : o.phases) {
    if (p != "idle" && p != "room") return false;
  }
  // The port may be left out only if the list is exactly one "idle". Even "idle,idle" needs one,
  // because the comparison is with a one-element list.
  return o.minutes > 0 && (o.room_port > 0 || o.phases == std::vector<std::string>{"idle"});
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: halvane_footprint --room-port PORT [--minutes M] [--members N] [--position-ms MS]\n"
                 "         [--phases idle,room] [--desktop PATH] [--bare PATH] [--room-server PATH] [--output DIR]\n");
    return 2;
  }
  // The process id in the name keeps sessions running at the same time out of each other's
  // directories.
  if (o.output.empty()) o.output = fs::temp_directory_path() / ("halvane-footprint-" + std::to_string(getpid()));
  fs::create_directories(o.output);
  std::string error;
  // One virtual display serves all runs, so `x` has to stay alive until the last of them is over.
  auto x = halvane::soak::Xvfb::start(error);
  if (!x) {
    std::fprintf(stderr, "footprint: %s\n", error.c_str());
    return 2;
  }
  std::vector<Result> results;
  int index = 0;
  // The two windows take turns, so drifting load falls on both alike.
  for (const auto& phase : o.phases) {
    for (const char* window : {"desktop", "bare"}) {
      std::fprintf(stderr, "footprint: %s window, %s, %.1f min\n", window, phase.c_str(), o.minutes);
      // The index is raised first, so the default session produces run-1-desktop-idle,
      // run-2-bare-idle, run-3-desktop-room and run-4-bare-room.
      results.push_back(run(o, window, phase, x->display(), ++index));
    }
  }
  std::printf("%-8s %-5s %7s %9s %12s %14s %6s %11s %s\n", "window", "phase", "minutes", "cpu s", "peak rss MiB",
              "sum hwm MiB", "procs", "load 1m", "note");
  for (const auto& r : results) {
    // Memory figures arrive in KiB and are divided by 1024 for MiB. The load column shows the
    // averages before and after the run, such as 0.5-1.2.
    std::printf("%-8s %-5s %7.1f %9.1f %12.1f %14.1f %6d %5.1f-%-5.1f %s\n", r.window.c_str(), r.phase.c_str(),
                r.minutes, r.figures.cpu_seconds, static_cast<double>(r.figures.peak_rss_kib) / 1024.0,
                static_cast<double>(r.figures.summed_hwm_kib) / 1024.0, r.figures.processes, r.load_before,
                r.load_after, r.note.c_str());
    std::string names;
    for (const auto& [name, kib] : r.figures.hwm_by_name)
      names += " " + name + "=" + std::to_string(kib / 1024) + "MiB";
    std::string cpus;
    for (const auto& [name, seconds] : r.figures.cpu_by_name) {
      char one[96];
      std::snprintf(one, sizeof one, " %s=%.1fs", name.c_str(), seconds);
      cpus += one;
    }
    std::printf("         cpu by process:%s\n", cpus.c_str());
    std::printf("         peak by process:%s%s\n", names.c_str(),
                r.phase == "room" ? (" (positions sent by members: " + std::to_string(r.positions) + ")").c_str() : "");
  }
  // Relies on the order in which the results were pushed: even positions are the desktop, and the
  // one after each is the bare window in the same phase. Changing the loop above would pair the
  // wrong rows.
  for (size_t i = 0; i + 1 < results.size(); i += 2) {
    const auto& d = results[i];
    const auto& b = results[i + 1];
    // A bare figure of 0 gives a ratio of 0 instead of a division by zero. Otherwise 60 CPU
    // seconds against 50 print as 1.20. The goals are only printed; missing one does not change
    // the exit code.
    const double cpu = b.figures.cpu_seconds > 0 ? d.figures.cpu_seconds / b.figures.cpu_seconds : 0;
    const double rss = b.figures.peak_rss_kib > 0
                           ? static_cast<double>(d.figures.peak_rss_kib) / static_cast<double>(b.figures.peak_rss_kib)
                           : 0;
    std::printf("FOOTPRINT phase=%s cpu_ratio=%.2f (goal <= 1.2) rss_ratio=%.2f (goal <= 1.3)\n", d.phase.c_str(), cpu,
                rss);
  }
  std::printf("footprint: output in %s\n", o.output.c_str());
  return 0;
}
