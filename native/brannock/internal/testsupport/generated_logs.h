#pragma once

// The game's log files as the benchmarks generate them: five files a
// session, about 50 KB each.

#include <cstdio>
#include <string>
#include <string_view>

namespace brannock::testsupport {

inline constexpr const char* kLogFamilies[] = {"application_000.log", "backend_000.log", "backend_001.log",
                                               "push-notifications_000.log", "backend_002.log"};

// One header line of `session`, its time taken from the line number `n`.
inline std::string log_header(int session, int n, std::string_view message) {
  char ts[64];
  std::snprintf(ts, sizeof ts, "2024-%02d-%02d %02d:%02d:%02d.%03d +00:00|0.14.1|Info|x|", session % 12 + 1,
                session % 28 + 1, n / 3600 % 24, n / 60 % 60, n % 60, n % 1000);
  return std::string(ts) + std::string(message) + "\n";
}

// Ordinary lines, multi-line notifications in the task logs, mode and
// profile lines in the application log (family 0).
inline std::string log_file_content(int session, int family) {
  std::string out;
  int n = 0;
  if (family == 0) {
    out += log_header(session, n++, "Session mode: PVE");
    out += log_header(session, n++, "SelectedProfile ProfileId:player" + std::to_string(session % 7));
  }
  while (out.size() < 50'000) {
    if (family != 0 && n % 20 == 0) {
      char id[32];
      std::snprintf(id, sizeof id, "%024x", session * 1000 + n);
      out += log_header(session, n++, "Got notification | ChatMessageReceived");
      out += "{\n  \"eventId\": \"e" + std::to_string(session) + "-" + std::to_string(n) +
             "\",\n  \"message\": {\"type\": 10, \"templateId\": \"" + id + " 0\", \"text\": \"quest {started}\"}\n}\n";
    } else {
      out += log_header(session, n,
                        "Request HTTPS, id [" + std::to_string(n) +
                            "]: URL: https://example.invalid/client/items, crc: 0123456789abcdef.");
      ++n;
    }
  }
  return out;
}

}  // namespace brannock::testsupport
