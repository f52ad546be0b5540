// What the updater takes from its owner besides the commands' arguments. The
// program uses the defaults: the compiled-in policy, the system's trust store
// and proxy, the fixed limits. Tests pass a local host's CA, a connect-to
// mapping, their own policy text and shorter limits; nothing is read from
// the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::updater {

inline constexpr long kConnectTimeoutSeconds = 10;
inline constexpr long kMetadataTimeoutSeconds = 10;
inline constexpr long kInstallerTimeoutSeconds = 180;

struct TransportOptions {
  std::string ca_file;                  // empty: the system's trust store; else only this CA
  std::vector<std::string> connect_to;  // host:port:address:port entries, as curl's CONNECT_TO
  bool bypass_proxy = false;            // a loopback host must not go through the environment's proxy
};

struct UpdaterLimits {
  long connect_timeout_seconds = kConnectTimeoutSeconds;
  long metadata_timeout_seconds = kMetadataTimeoutSeconds;
  long installer_timeout_seconds = kInstallerTimeoutSeconds;
};

struct UpdaterOptions {
  std::optional<std::string> policy_text;  // nullopt: the policy of this build
  TransportOptions transport;
  UpdaterLimits limits;
};

}  // namespace halvane::updater
