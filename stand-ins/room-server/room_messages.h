// A member's message applied to its Room: the codec reads the payload into its typed request,
// the Room model applies it.
#pragma once

#include <string>
#include <string_view>

#include "room_state.h"

namespace room {

// The actor is the member bound to the socket, never a payload field.
ApplyResult apply_operation(Room& room, const std::string& actor_id, std::string_view type, const Json& payload,
                            const Now& now, const RandomSource& random);

}  // namespace room
