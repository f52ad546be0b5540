// The window tests' channel is a Linux socket; on Windows the page port of
// the webview layer carries the tests' traffic and no automation channel is
// ever opened, so only its destructor is needed here.
#include "bridge/automation_channel.h"

namespace halvane::shell {

AutomationChannel::~AutomationChannel() = default;

}  // namespace halvane::shell
