// What one brannock process costs the shell, measured the way the shell runs
// it (spawned, the request as the shell writes it on standard input, the
// reply on standard output), each figure beside a baseline taken in the same
// run:
//   - a rescan with no new bytes against a minimal reader of the same files
//     (and the walk floor: the listing and statx calls alone),
//   - a one-file targeted scan with 1,000 sessions of state,
//   - full ingestion of 500 to 5,000 files (log-log slope, fitted to the
//     medians of interleaved rounds, with the spread of single rounds),
//   - start to reply for "capabilities" against /bin/true,
//   - "scan-screenshots" over 20,000 names against the listing floor: a
//     process of this benchmark's own that lists the same folder and reads
//     each entry's time and size, nothing more.
// (Reading a request that arrives in small pieces is BM_ReadRequestInPieces.)
// Usage: brannock_scan_cost_bench [program]   (default: the built brannock)
// The program lists a wide tree on one thread per processor it may use, up
// to eight; the figures are those of the processors the benchmark is given
// (all of them, or e.g. two with taskset -c 6,7). The rescan line gives the
// process's CPU time (every thread) beside its wall time.
// With BRANNOCK_COST_KEEP set to a folder, the tree and the rescan request
// stay there for profiling and the run stops after the rescan.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testsupport/generated_logs.h"

namespace {

namespace stdfs = std::filesystem;
// As the shell writes a request: every object's members in key order, so
// the stored state comes back in that spelling, with the folder after it.
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using brannock::testsupport::kLogFamilies;
using brannock::testsupport::log_file_content;
using brannock::testsupport::log_header;

struct Run {
  std::string reply;
  double seconds = 0;
  double cpu_seconds = 0;  // the program's user and system time
};

// Runs the program with `input` written by a second thread; times start to
// the end of the reply. Started as the desktop shell starts it, with
// posix_spawn: a fork would copy this process's page tables, a cost of the
// benchmark's own size, not the program's. The reply lands in one reused
// buffer, as the read floor's reads do.
Run run_program_with(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  });
  static std::string reply(std::size_t{16} << 20, '\0');
  std::size_t got = 0;
  while (true) {
    if (got == reply.size()) reply.resize(reply.size() * 2);
    ssize_t n = read(out_pipe[0], reply.data() + got, reply.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (reply[got - 1] == '\n') break;
  }
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.reply.assign(reply, 0, got);
  writer.join();
  close(in_pipe[1]);
  close(out_pipe[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return run;
}

Run run_program(const std::string& program, const std::string& input) { return run_program_with(program, {}, input); }

// The fastest of several runs: on a shared machine the others measure the
// neighbours as much as the program.
double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Least-squares slope of log y on log x.
double fitted_slope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += std::log(x[i]);
    my += std::log(y[i]);
  }
  mx /= static_cast<double>(x.size());
  my /= static_cast<double>(x.size());
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (std::log(x[i]) - mx) * (std::log(y[i]) - my);
    sxx += (std::log(x[i]) - mx) * (std::log(x[i]) - mx);
  }
  return sxy / sxx;
}

// The one-minute load average, printed beside the figures.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string first;
  in >> first;
  return first.empty() ? "?" : first;
}

// The read floor: every file opened and read to its end through one reused buffer.
double read_floor(const std::vector<std::string>& files) {
  static std::vector<char> buffer(1 << 18);
  const auto start = Clock::now();
  std::size_t total = 0;
  for (const std::string& path : files) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
    close(fd);
  }
  if (total == 0) std::abort();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The walk floor: what any rescan must ask the kernel, nothing more: every
// folder listed, every file's size and time read.
double walk_floor(const std::string& root) {
  static std::vector<char> buffer(1 << 15);
  const auto start = Clock::now();
  std::size_t files = 0;
  const std::function<void(int)> folder = [&](int fd) {
    std::vector<std::string> dirs;
    ssize_t n;
    while ((n = getdents64(fd, buffer.data(), buffer.size())) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
        at += d->d_reclen;
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (d->d_type == DT_DIR) {
          dirs.emplace_back(name);
          continue;
        }
        struct statx sx;
        if (statx(fd, d->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) == 0) ++files;
      }
    }
    for (const std::string& dir : dirs) {
      const int child = openat(fd, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) std::abort();
      folder(child);
      close(child);
    }
  };
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) std::abort();
  folder(fd);
  close(fd);
  if (files == 0) std::abort();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Tree {
  stdfs::path root;  // the drive root: C:\Logs is root/c/Logs
  std::vector<std::string> files;
  std::int64_t bytes = 0;
};

std::string scan_request(const Json& logs) {
  Json request = {{"command", "scan-logs"}, {"logs", logs}};
  return request.dump() + "\n";
}

Json scan_data(const Run& run) {
  Json reply = Json::parse(run.reply);
  if (!reply.value("ok", false)) {
    std::fprintf(stderr, "scan failed: %s\n", run.reply.substr(0, 300).c_str());
    std::exit(1);
  }
  return reply["data"];
}

Json next_logs(const Json& data) {
  return Json{{"folder", "C:\\Logs"}, {"checkpoints", data["checkpoints"]}, {"context", data["context"]}};
}

// Scans from nothing until every byte is consumed; returns the program's
// time and the state of the last reply.
double ingest(const std::string& program, const Tree& tree, Json* state) {
  Json logs = {{"folder", "C:\\Logs"}};
  double seconds = 0;
  std::int64_t consumed = 0;
  while (consumed < tree.bytes) {
    Run run = run_program(program, scan_request(logs));
    seconds += run.seconds;
    Json data = scan_data(run);
    const std::int64_t scanned = data["scannedBytes"];
    if (scanned == 0) break;
    consumed += scanned;
    logs = next_logs(data);
  }
  if (state != nullptr) *state = logs;
  return seconds;
}

// The listing floor as a process of its own (this program started with
// --list-floor): reads a folder's path as its request line, lists the folder
// and reads every entry's kind, size and time, then answers with the count.
int list_floor_process() {
  std::string folder;
  char c;
  while (read(0, &c, 1) == 1 && c != '\n') folder += c;
  static char buffer[1 << 15];
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  long files = 0;
  ssize_t n;
  while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      struct statx sx;
      if (statx(fd, d->d_name, 0, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) == 0 && !S_ISDIR(sx.stx_mode)) ++files;
    }
  }
  close(fd);
  const std::string reply = std::to_string(files) + "\n";
  return write(1, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) ? 0 : 1;
}

// scan-screenshots over 20,000 names (every tenth some other file) against
// the listing floor, interleaved: the loop's usual call (the newest already
// the baseline) and a first call (no baseline yet).
void screenshot_scan_cost(const std::string& program, const stdfs::path& work) {
  const stdfs::path drive = work / "shots";
  const stdfs::path folder = drive / "c" / "Shots";
  stdfs::create_directories(folder);
  for (int i = 0; i < 20000; ++i) {
    const std::string name = i % 10 == 0 ? "other-" + std::to_string(i) + ".txt"
                                         : "2024-05-01[20-15]_" + std::to_string(i % 600) +
                                               ", 1.5, -20_0, 0.1, 0, 1 (" + std::to_string(i) + ").png";
    std::ofstream(folder / name) << "x";
  }
  setenv("BRANNOCK_DRIVE_ROOT", drive.c_str(), 1);
  auto request = [](const std::string& baseline) {
    return Json{{"baselineKey", baseline},
                {"command", "scan-screenshots"},
                {"folder", "C:\\Shots"},
                {"mapId", "customs"}}
               .dump() +
           "\n";
  };
  auto data = [](const Run& run) {
    Json reply = Json::parse(run.reply);
    if (!reply.value("ok", false) || reply["data"]["recognizedCount"] != 18000) {
      std::fprintf(stderr, "scan failed: %s\n", run.reply.substr(0, 300).c_str());
      std::exit(1);
    }
    return reply["data"];
  };
  const std::string first = request("");
  const std::string again = request(data(run_program(program, first))["baselineKey"]);
  const std::string floor_input = folder.string() + "\n";
  const std::string self = stdfs::read_symlink("/proc/self/exe").string();
  auto floor_program = [&] {
    Run run = run_program_with(self, {"--list-floor"}, floor_input);
    if (run.reply != "20000\n") std::abort();
    return run.seconds;
  };
  for (const auto& [what, input] : {std::pair{"newest unchanged", again}, std::pair{"first call", first}}) {
    std::vector<double> scans, floors;
    for (int i = 0; i < 31; ++i) {
      scans.push_back(run_program(program, input).seconds);
      floors.push_back(floor_program());
    }
    std::printf(
        "scan-screenshots, 20000 names, %s: %.2f ms; listing floor (readdir, statx each) %.2f ms; "
        "ratio %.3f of the fastest, %.3f of the medians (target <= 1.05); load %s\n",
        what, best(scans) * 1e3, best(floors) * 1e3, best(scans) / best(floors), median(scans) / median(floors),
        load_average().c_str());
  }
}

int run_bench(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--list-floor") return list_floor_process();
  const std::string program = argc > 1 ? argv[1] : BRANNOCK_PROGRAM;
  std::string tmpl = (stdfs::temp_directory_path() / "brannock-cost-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const stdfs::path work = tmpl;
  std::printf("program: %s\n", program.c_str());
  // BRANNOCK_COST_ONLY=screenshots runs the screenshot scan's figures alone.
  if (const char* only = std::getenv("BRANNOCK_COST_ONLY");
      only != nullptr && std::string_view(only) == "screenshots") {
    screenshot_scan_cost(program, work);
    stdfs::remove_all(work);
    return 0;
  }

  // The full tree (1,000 sessions, 5,000 files); smaller trees share its files by hard links.
  auto make_tree = [&](const std::string& name, int sessions, const Tree* source) {
    Tree t;
    t.root = work / name;
    for (int s = 0; s < sessions; ++s) {
      const stdfs::path session = t.root / "c" / "Logs" / ("log_" + std::to_string(s));
      stdfs::create_directories(session);
      for (int f = 0; f < 5; ++f) {
        const stdfs::path path = session / kLogFamilies[f];
        if (source != nullptr) {
          stdfs::create_hard_link(source->files[static_cast<std::size_t>(s) * 5 + static_cast<std::size_t>(f)], path);
        } else {
          std::ofstream(path, std::ios::binary) << log_file_content(s, f);
        }
        t.files.push_back(path.string());
        t.bytes += static_cast<std::int64_t>(stdfs::file_size(path));
      }
    }
    return t;
  };
  const Tree full = make_tree("full", 1000, nullptr);
  std::printf("tree: %zu files, %.1f MB\n", full.files.size(), static_cast<double>(full.bytes) / 1e6);

  setenv("BRANNOCK_DRIVE_ROOT", full.root.c_str(), 1);
  Json warm;
  ingest(program, full, &warm);
  read_floor(full.files);  // page cache warm

  // 1. Rescan with no new bytes, against the read floor, interleaved.
  {
    const std::string request = scan_request(warm);
    std::vector<double> scans, floors, walks, cpus;
    for (int i = 0; i < 11; ++i) {
      Run run = run_program(program, request);
      if (scan_data(run)["scannedBytes"] != 0) return 1;
      scans.push_back(run.seconds);
      cpus.push_back(run.cpu_seconds);
      floors.push_back(read_floor(full.files));
      walks.push_back(walk_floor(full.root.string()));
    }
    const double scan = best(scans), floor = best(floors);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::printf(
        "rescan, no new bytes, 1000 sessions, %d processors: %.1f ms (request %.2f MB); read floor %.1f ms "
        "for %.1f MB; ratio %.3f of the fastest, %.3f of the medians (target <= 0.2); load %s\n",
        CPU_COUNT(&allowed), scan * 1e3, static_cast<double>(request.size()) / 1e6, floor * 1e3,
        static_cast<double>(full.bytes) / 1e6, scan / floor, median(scans) / median(floors), load_average().c_str());
    std::printf("  of which the walk floor (list every folder, statx every file): %.1f ms, %.3f of the read floor\n",
                best(walks) * 1e3, best(walks) / floor);
    // Beside the wall time: what the process spent on all its threads.
    std::printf(
        "  rescan CPU time (user + system, all threads): %.1f ms fastest, %.1f ms median; wall %.1f ms median\n",
        best(cpus) * 1e3, median(cpus) * 1e3, median(scans) * 1e3);
    if (const char* keep = std::getenv("BRANNOCK_COST_KEEP")) {
      stdfs::create_directories(keep);
      std::ofstream(stdfs::path(keep) / "rescan.json", std::ios::binary) << request;
      stdfs::remove_all(stdfs::path(keep) / "tree");
      stdfs::rename(full.root, stdfs::path(keep) / "tree");
      std::printf("kept: %s (BRANNOCK_DRIVE_ROOT=%s/tree)\n", keep, keep);
      stdfs::remove_all(work);
      return 0;
    }
  }

  // 2. One file targeted after an append, with the state of 1,000 sessions.
  {
    Json logs = warm;
    const std::string relative = "log_7/push-notifications_000.log";
    logs["relativePaths"] = Json::array({relative});
    std::vector<double> scans;
    for (int i = 0; i < 11; ++i) {
      std::ofstream(full.root / "c" / "Logs" / relative, std::ios::app | std::ios::binary)
          << log_header(7, 50'000 + i, "Got notification | ChatMessageReceived") << "{\"eventId\":\"append-" << i
          << "\",\"message\":{\"type\":10,\"templateId\":\"" << std::string(24, 'c') << "\",\"text\":\"t\"}}\n";
      Run run = run_program(program, scan_request(logs));
      Json data = scan_data(run);
      if (data["scannedFiles"] != 1) return 1;
      scans.push_back(run.seconds);
      logs["checkpoints"] = data["checkpoints"];
      logs["context"] = data["context"];
    }
    std::printf(
        "targeted scan of one file, 1000 sessions: %.1f ms fastest, %.1f ms median (target <= 50 ms); load %s\n",
        best(scans) * 1e3, median(scans) * 1e3, load_average().c_str());
  }

  // 3. Full ingestion over growing trees: rounds interleave the sizes (each
  // round in a rotated order), each size takes the median of its rounds, and
  // the slope is the least-squares fit of log time on log files, given with
  // the range of the slopes fitted to single rounds.
  {
    const int sizes[] = {100, 200, 400, 1000};
    std::vector<Tree> trees;
    for (int sessions : sizes) trees.push_back(make_tree("n" + std::to_string(sessions), sessions, &full));
    constexpr int kRounds = 7;
    std::vector<std::vector<double>> times(trees.size());
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t k = 0; k < trees.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(round)) % trees.size();
        setenv("BRANNOCK_DRIVE_ROOT", trees[i].root.c_str(), 1);
        times[i].push_back(ingest(program, trees[i], nullptr));
      }
    }
    std::vector<double> files;
    files.reserve(trees.size());
    for (const Tree& t : trees) files.push_back(static_cast<double>(t.files.size()));
    std::vector<double> medians;
    medians.reserve(trees.size());
    std::printf("full ingestion (median of %d interleaved rounds):", kRounds);
    for (std::size_t i = 0; i < trees.size(); ++i) {
      medians.push_back(median(times[i]));
      std::printf(" %zu files %.3f s;", trees[i].files.size(), medians.back());
    }
    std::vector<double> round_slopes;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<double> t;
      t.reserve(times.size());
      for (const auto& per_size : times) t.push_back(per_size[static_cast<std::size_t>(round)]);
      round_slopes.push_back(fitted_slope(files, t));
    }
    std::sort(round_slopes.begin(), round_slopes.end());
    const std::size_t top = trees.size() - 1;
    std::printf(" load %s;", load_average().c_str());
    std::printf(" slope %.3f fitted (single rounds %.3f to %.3f, median %.3f), %.3f at the top (target <= 1.1)\n",
                fitted_slope(files, medians), round_slopes.front(), round_slopes.back(), median(round_slopes),
                std::log(medians[top] / medians[top - 1]) / std::log(files[top] / files[top - 1]));
  }

  // 4. Start to reply against /bin/true, interleaved.
  {
    std::vector<double> own, base;
    for (int i = 0; i < 200; ++i) {
      Run run = run_program(program, "{\"command\":\"capabilities\"}\n");
      if (run.reply.rfind("{\"ok\":true", 0) != 0) return 1;
      own.push_back(run.seconds);
      base.push_back(run_program("/bin/true", "").seconds);
    }
    std::printf("capabilities start to reply: %.2f ms; /bin/true %.2f ms; ratio %.2f (target <= 1.3)\n",
                best(own) * 1e3, best(base) * 1e3, best(own) / best(base));
  }

  screenshot_scan_cost(program, work);

  stdfs::remove_all(work);
  return 0;
}

}  // namespace

// A failure (a file the tree could not be made with, a reply that is not JSON) ends the run with its reason.
int main(int argc, char** argv) {
  try {
    return run_bench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan_cost_bench: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "scan_cost_bench: unknown exception\n");
  }
  return 1;
}
