#pragma once

#include "common/result.h"

namespace halvane::shell {
using halvane::Result;
}  // namespace halvane::shell
