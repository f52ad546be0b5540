// libFuzzer target of the Room hub's message entry: each input line is one
// event for one of three sockets of a Room ("r" a frame, "c" a close, "t" a
// clock tick, then the socket's digit, then the frame). No input may crash
// the hub, every text it sends is JSON, and it only speaks to open sockets.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <set>
#include <string_view>

#include "fuzz_room.h"

namespace {

using namespace room;

void check(const Actions& actions, const std::set<std::uint64_t>& open) {
  for (const Action& action : actions) {
    if (!open.contains(action.connection)) std::abort();
    if (action.kind == Action::Kind::kSend && (!action.text || !nlohmann::json::accept(*action.text))) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzRoom f;
  std::set<std::uint64_t> open;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    if (line.size() < 2) continue;
    const char op = line[0];
    const std::uint64_t connection = 1 + static_cast<unsigned char>(line[1]) % 3;
    line.remove_prefix(2);
    if (op == 't') {
      f.now.ms += 1000 * (1 + static_cast<std::int64_t>(line.size()));
      check(f.hub.tick(f.now), open);
      continue;
    }
    if (!open.contains(connection)) {
      f.hub.open(connection, f.room_id);
      open.insert(connection);
    }
    if (op == 'c') {
      const Actions actions = f.hub.closed(connection, f.now);
      open.erase(connection);
      check(actions, open);
      continue;
    }
    check(f.hub.receive(connection, f.expand(std::string(line)), f.now), open);
  }
  for (std::uint64_t connection : std::set<std::uint64_t>(open)) {
    open.erase(connection);
    check(f.hub.closed(connection, f.now), open);
  }
  return 0;
}
