// The update-destination gate of open_update_url (declared for the shell in
// standard_updater.h); the helpers below are exposed for tests.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace halvane::updater {

inline constexpr std::size_t kMaxDestinationUrlBytes = 2048;

// The compiled-in UpdateDestinations JSON text.
std::string_view update_destinations_text();

bool is_loopback_host(const url::Url& u);
bool is_secure_destination_url(const url::Url& u);
bool destination_list_allows(const nlohmann::json& elements, const url::Url& candidate);

// The gate over a given destinations text: the serialisation to open, or
// nullopt when refused.
std::optional<std::string> allowed_by_destinations(std::string_view destinations_text, std::string_view url,
                                                   std::string_view kind);

}  // namespace halvane::updater
