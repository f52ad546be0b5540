// The updater's results carry one UpdateErrorCode text on failure.
#pragma once

#include "common/result.h"

namespace halvane::updater {

using halvane::Result;

struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }
inline Status failed(std::string code) { return Status::failure(std::move(code)); }

}  // namespace halvane::updater
