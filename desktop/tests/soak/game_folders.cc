/*
 * Writes a growing set of log and screenshot files under one root, for a program to watch. The
 * constructor copies the fixture logs, makes the folders and opens a first session; later log
 * lines go to the newest session folder, and screenshots go to both picture folders. One generator
 * with a fixed seed picks amounts, coordinates and events, so their sequence depends on the order
 * of calls alone, while names and stamps follow the clock.
 */
#include "tests/soak/game_folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace halvane::soak {

namespace fs = std::filesystem;

namespace {

// Task ids the scanner's own fixture uses.
constexpr const char* kTasks[] = {"59674cd986f7744ab26e32f2", "5967530a86f77462ba22226b"};

std::string now_text(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &local);
  return buf;
}

// The remainder keeps the milliseconds within the second, and %03d pads them: 7 becomes .007,
// which fits the 8 bytes with its end.
std::string line_stamp() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count() %
            1000;
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
  return now_text("%Y-%m-%d %H:%M:%S") + frac + " +00:00";
}

}  // namespace

GameFolders::GameFolders(const fs::path& root, const fs::path& log_fixture) {
  logs_ = root / "game" / "Logs";
  fs::create_directories(logs_);
  fs::copy(log_fixture, logs_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  screenshots_ = {root / "game" / "Screenshots", root / "home" / "Documents" / "Escape from Tarkov" / "Screenshots"};
  for (const auto& dir : screenshots_) fs::create_directories(dir);
  new_session();
}

void GameFolders::new_session() {
  session_ = logs_ / ("log_" + now_text("%Y.%m.%d_%H-%M-%S"));
  // Two sessions within one second would share a name; the line count, which grows by 3 with each
  // session, tells them apart.
  if (fs::exists(session_)) session_ += "_" + std::to_string(log_lines_);
  fs::create_directories(session_);
  std::ofstream(session_ / "application_000.log", std::ios::app)
      << line_stamp() << "|0.14.1.2.29197|Info|application|Application awaken, updateQueue:'Update'\n"
      << line_stamp() << "|0.14.1.2.29197|Info|application|SelectedProfile ProfileId:664f0a1b2c3d4e5f60718293 "
      << "AccountId:1234567\n"
      << line_stamp() << "|0.14.1.2.29197|Info|application|Session mode: PVE|Location: none\n";
  log_lines_ += 3;
}

void GameFolders::append_log_lines() {
  {
    std::ofstream app(session_ / "application_000.log", std::ios::app);
    int lines = 1 + static_cast<int>(random_() % 4);
    for (int i = 0; i < lines; ++i) {
      app << line_stamp() << "|0.14.1.2.29197|Info|application|GC collect " << log_lines_ + static_cast<size_t>(i)
          << "\n";
    }
    log_lines_ += static_cast<size_t>(lines);
  }
  if (random_() % 3 == 0) {
    // Started, then finished: type 10 and 12 of the game's notifications.
    const char* task = kTasks[events_ % 2];
    // Tasks alternate with each event, types with every second one: events 0 to 3 give first task
    // 10, second task 10, first task 12, second task 12.
    const char* type = (events_ / 2) % 2 == 0 ? "10" : "12";
    std::ofstream push(session_ / "push-notifications_000.log", std::ios::app);
    push << line_stamp() << "|0.14.1.2.29197|Info|push-notifications|Got notification | ChatMessageReceived | "
         << "{\"eventId\":\"soak-" << events_ << "\",\"message\":{\"type\":" << type << ",\"templateId\":\"" << task
         << " 0\"}}\n";
    ++events_;
    ++log_lines_;
  }
}

void GameFolders::take_screenshot(size_t keep) {
  // Tenths from -200.0 to 199.9: a remainder of 2500 gives 50.0.
  const double x = static_cast<double>(random_() % 4000) / 10.0 - 200.0;
  const double z = static_cast<double>(random_() % 4000) / 10.0 - 200.0;
  char name[160];
  // The time in the name stops at the minute, so the count in brackets keeps shots of one minute
  // from overwriting each other.
  std::snprintf(name, sizeof name, "%s_%.1f, 1.5, %.1f_0, 0.38, 0, 0.92_12.34 (%zu).png",
                now_text("%Y-%m-%d[%H-%M]").c_str(), x, z, taken_);
  for (const auto& dir : screenshots_) {
    // A PNG signature and some bytes: the scanner reads names, not pictures.
    std::ofstream(dir / name, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(2048, '\0');
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) files.push_back(entry.path());
    if (files.size() > keep) {
      std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        std::error_code e;
        return fs::last_write_time(a, e) < fs::last_write_time(b, e);
      });
      // With 41 files and a keep of 40 only index 0, the oldest, goes. The error code lets a file
      // that is already gone pass without an exception.
      for (size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i], ec);
    }
  }
  ++taken_;
}

}  // namespace halvane::soak
