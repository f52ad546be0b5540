// A stand-in for brannock in the bridge tests. It reads one request line and
// behaves as the request's "fake" member says. Started under a name that
// begins with "early-exit" (a link the test makes) it quits at once without
// reading anything.
#include <signal.h>
#include <unistd.h>

#include <sys/types.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

int answer(char** argv) {
  if (std::filesystem::path(argv[0]).filename().string().starts_with("early-exit")) {
    std::fputs("gone early", stderr);
    return 0;
  }
  // Read up to the first line feed, as brannock does.
  std::string line;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
    if (auto lf = line.find('\n', line.size() - static_cast<size_t>(n)); lf != std::string::npos) {
      line.resize(lf);
      break;
    }
  }
  // Huge requests only ask for their length; parsing them would be slow.
  const bool huge = line.size() > (1u << 20);
  auto request = huge ? nlohmann::json::object() : nlohmann::json::parse(line, nullptr, false);
  std::string mode = huge ? "len" : request.is_object() ? request.value("fake", std::string("echo")) : "echo";
  if (mode == "echo") {
    std::cout << nlohmann::json{{"ok", true}, {"line", line}}.dump() << "\n";
  } else if (mode == "len") {
    std::cout << nlohmann::json{{"bytes", line.size() + 1}}.dump();
  } else if (mode == "exit") {
    std::cerr << request.value("stderr", std::string());
    std::cout << "{\"ok\":true}";
    return request.value("code", 1);
  } else if (mode == "chunks") {
    const std::string reply = R"({"ok":true,"data":{"items":[1,2,3,4,5,6,7,8,9,10]}})";
    for (char c : reply) {
      std::cout << c << std::flush;
      std::cerr << "." << std::flush;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  } else if (mode == "sleep") {
    // "started": a file made once this process runs, for tests that need it running.
    if (auto started = request.value("started", std::string()); !started.empty()) std::ofstream(started) << "";
    std::this_thread::sleep_for(std::chrono::milliseconds(request.value("ms", 1000)));
    std::cout << R"({"ok":true,"slept":true})";
  } else if (mode == "empty") {
  } else if (mode == "trailing") {
    std::cout << "{\"ok\":true}\nmore text\n";
  } else if (mode == "signal") {
    std::cerr << "about to die";
    std::cerr.flush();
    ::raise(SIGKILL);
  } else if (mode == "big") {
    std::cout << "\"" << std::string(8 << 20, 'x') << "\"";
  }
  return 0;
}

}  // namespace

// A failure of its own (a file it could not write) ends the stand-in with its reason, as a crash of the scanner would.
int main(int, char** argv) {
  try {
    return answer(argv);
  } catch (const std::exception& e) {
    std::cerr << "fake_scanner: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "fake_scanner: unknown exception\n";
  }
  return 1;
}
