// What the soak and the footprint benchmark share: an X server of their own,
// the automation listener, starting a window program in its own process
// group, and the CPU time and memory of that program's whole process tree
// (the program, WebKit's web and network processes, scanner children).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvane::soak {

namespace fs = std::filesystem;

// Xvfb on a display it picks itself; stopped with the object.
class Xvfb {
 public:
  static std::unique_ptr<Xvfb> start(std::string& error);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

// A listening socket in a directory only this user may enter, as the
// program's automation channel requires.
class AutomationListener {
 public:
  AutomationListener();
  ~AutomationListener();
  AutomationListener(const AutomationListener&) = delete;
  AutomationListener& operator=(const AutomationListener&) = delete;
  bool ok() const { return fd_ >= 0; }
  const fs::path& socket() const { return socket_; }
  // The program's connection, or -1 when none came within `wait` or `pid` ended first.
  int accept_from(pid_t pid, std::chrono::milliseconds wait);

 private:
  fs::path dir_, socket_;
  int fd_ = -1;
};

struct Launch {
  fs::path program;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value, over the inherited environment
  fs::path output;               // standard output and error
};

// Starts the program in a process group of its own; -1 with `error` set on failure.
pid_t spawn(const Launch& launch, std::string& error);

// Waits up to `wait` for `pid`; true with its wait status once it ended.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds wait, int& status);

// Ends the whole process group: SIGTERM, then SIGKILL after `grace`.
void stop_group(pid_t pid, std::chrono::milliseconds grace, int& status);

// "exit 0", "signal 11 (Segmentation fault)".
std::string describe_status(int status);

// CPU time and memory of a process and all its descendants, sampled from /proc.
struct TreeFigures {
  double cpu_seconds = 0;                     // user + system of the live tree and of every child it reaped
  long peak_rss_kib = 0;                      // the largest sum of resident memory over one sample
  long summed_hwm_kib = 0;                    // each live process's own peak, summed, at the last sample
  int processes = 0;                          // live processes at the last sample
  std::map<std::string, long> hwm_by_name;    // peak resident memory by program name, last sample
  std::map<std::string, double> cpu_by_name;  // CPU seconds by program name, last sample
};

// A process and all its live descendants, by pid, with their program names.
std::map<pid_t, std::string> process_tree(pid_t root);

class TreeSampler {
 public:
  explicit TreeSampler(pid_t root) : root_(root) {}
  void sample();
  const TreeFigures& figures() const { return figures_; }

 private:
  pid_t root_;
  TreeFigures figures_;
};

// Lines from a socket, as they arrive.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // Reads what is there; false once the peer closed.
  bool read(std::vector<std::string>& lines);

 private:
  int fd_;
  std::string pending_;
};

// Sanitizer report files written under `prefix` (log_path=prefix gives prefix.PID).
std::vector<fs::path> sanitizer_logs(const fs::path& prefix);

std::string shell_quote(const std::string& s);

}  // namespace halvane::soak
