// Cost of the Room core per incoming frame, without sockets: a position update fanned out to
// every member as patches, and a pin create in a Room that already holds many pins.
#include <benchmark/benchmark.h>

#include <sodium.h>

#include "room_hub.h"

namespace room {
namespace {

std::string frame(const std::string& type, const Json& payload) {
  return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", {{"type", type}, {"payload", payload}}}}.dump();
}

// A Hub with one Room and a connection per member that has said hello and asked to join. Ids start
// at 1, so connections[i] holds i + 1.
struct Fixture {
  // Random numbers come from libsodium, which main initialises before a benchmark can build a
  // Fixture.
  Hub hub{[](std::uint32_t bound) { return randombytes_uniform(bound); }, HubOptions{150'000, "bench"}};
  Now now{1, "2026-01-01T00:00:00.000Z"};
  std::vector<std::uint64_t> connections;

  explicit Fixture(int members) {
    Json body{{"name", "Bench"},       {"mapId", "customs"}, {"mode", "pve"},          {"language", "en"},
              {"maxParticipants", 20}, {"isPublic", false},  {"mapDataRevision", "m"}, {"taskDataRevision", "t"}};
    const Room* room = std::get<const Room*>(hub.create_room(body, now));
    // Copied out, so the loop below does not depend on the pointer through the later hub calls.
    std::string room_id = room->metadata.room_id;
    std::string invite = room->metadata.invite_code;
    for (int i = 0; i < members; ++i) {
      std::uint64_t id = static_cast<std::uint64_t>(i) + 1;
      hub.open(id, room_id);
      // The hello goes ahead of the join, so the state-patches feature is announced before the
      // member enters.
      hub.receive(id, frame("client.hello", Json{{"features", {"state-patches"}}}), now);
      Json intent{{"roomId", room_id},
                  {"access", {{"kind", "invite"}, {"inviteCode", invite}}},
                  {"clientId", "c" + std::to_string(i)},
                  {"sessionId", "s"},
                  {"displayName", "Member " + std::to_string(i)},
                  {"color", "#123456"},
                  {"language", "en"},
                  {"mode", "pve"},
                  {"platform", "browser"}};
      hub.receive(id, frame("room.join.intent", intent), now);
      connections.push_back(id);
    }
  }
};

void BM_PositionUpdateFanOut(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  std::int64_t seq = 0;
  for (auto _ : state) {
    // The rising yaw makes each update differ from the one before. Building and serialising the
    // frame falls inside the timed loop, so its cost is part of the result.
    Json position{{"mapId", "customs"},
                  {"coordinate", {{"x", 10}, {"y", 20}, {"z", 0}}},
                  {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", ++seq}}},
                  {"updatedAt", "2026-01-01T00:00:00Z"}};
    // Senders take turns. seq was already raised above, so with 5 members the first update comes
    // from connections[1], id 2, and the fifth wraps round to id 1.
    Actions actions =
        fixture.hub.receive(fixture.connections[static_cast<std::size_t>(seq) % fixture.connections.size()],
                            frame("room.self-position.update", position), fixture.now);
    benchmark::DoNotOptimize(actions);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionUpdateFanOut)->Arg(5)->Arg(20);

// Connection 1 creates state.range(0) pins before the clock starts; with 499 of them, the timed
// create asks for the 500th.
void BM_PinCreateInFullRoom(benchmark::State& state) {
  Fixture fixture(5);
  for (int i = 0; i < state.range(0); ++i) {
    Json pin{{"pinId", "p" + std::to_string(i)},
             {"mapId", "customs"},
             {"type", "pin"},
             {"coordinate", {{"x", 1}, {"y", 1}, {"z", 0}}},
             {"memo", ""},
             {"createdAt", "t"}};
    fixture.hub.receive(1, frame("room.pin.create", pin), fixture.now);
  }
  std::int64_t next = 0;
  for (auto _ : state) {
    std::string id = "extra" + std::to_string(++next);
    Json pin{{"pinId", id}, {"mapId", "customs"}, {"type", "pin"}, {"coordinate", {{"x", 1}, {"y", 1}, {"z", 0}}},
             {"memo", ""},  {"createdAt", "t"}};
    Actions actions = fixture.hub.receive(1, frame("room.pin.create", pin), fixture.now);
    // front() needs a non-empty list, hence the check. Both counters are overwritten in each
    // iteration, so the report shows the last one.
    state.counters["frameBytes"] = actions.empty() ? 0.0 : static_cast<double>(actions.front().text->size());
    state.counters["frames"] = static_cast<double>(actions.size());
    benchmark::DoNotOptimize(actions);
    // The extra pin is deleted with the clock stopped, so the next create meets the same number of
    // pins again instead of an ever fuller Room.
    state.PauseTiming();
    fixture.hub.receive(1, frame("room.pin.delete", Json{{"objectId", id}}), fixture.now);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PinCreateInFullRoom)->Arg(100)->Arg(499);

}  // namespace
}  // namespace room

int main(int argc, char** argv) {
  // A negative result means libsodium could not be set up; nothing may draw random numbers then.
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
