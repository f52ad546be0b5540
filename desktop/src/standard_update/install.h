// install_standard_update against a given platform layer.
#pragma once

#include <string_view>

#include "standard_update/install_platform.h"
#include "standard_update/standard_updater.h"

namespace halvane::updater {

CommandAnswer install_standard_update_on(StandardUpdater& updater, UpdaterApp& app, std::string_view version,
                                         InstallPlatform& platform);

// Succeeds when no other process has the program's executable name;
// "other-instance" otherwise or when processes cannot be listed.
Status ensure_no_other_instance(InstallPlatform& platform);

}  // namespace halvane::updater
