#pragma once

// A hub with predictable randomness holding one Room, for the fuzz targets;
// "@room" and "@invite" in an input stand for that Room's id and invite code,
// so the seeds reach past the lookups.

#include <memory>
#include <string>

#include "room_hub.h"

namespace room::fuzz {

struct FuzzRoom {
  Hub hub;
  Now now{1'000'000, "2026-01-01T00:00:00.000Z"};
  std::string room_id;
  std::string invite_code;

  FuzzRoom() : hub(counting(), HubOptions{150'000, "fuzz-key"}) {
    const Json body{{"name", "Night raid"},    {"mapId", "customs"},      {"mode", "pve"},
                    {"language", "en"},        {"maxParticipants", 5},    {"isPublic", true},
                    {"mapDataRevision", "m1"}, {"taskDataRevision", "t1"}};
    const auto created = hub.create_room(body, now);
    const Room* room = std::get<const Room*>(created);
    room_id = room->metadata.room_id;
    invite_code = room->metadata.invite_code;
  }

  std::string expand(std::string text) const {
    replace(text, "@room", room_id);
    replace(text, "@invite", invite_code);
    return text;
  }

 private:
  static RandomSource counting() {
    auto state = std::make_shared<std::uint64_t>(42);
    return [state](std::uint32_t bound) {
      *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<std::uint32_t>((*state >> 33) % bound);
    };
  }
  static void replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
};

}  // namespace room::fuzz
