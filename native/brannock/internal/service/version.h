/*
 * Holds the program's name as one constant that including files share.
 */
#pragma once

namespace brannock {
inline constexpr const char* kProgramName = "brannock";
}  // namespace brannock
