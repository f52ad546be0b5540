// The system's default handler for web addresses: the program named by
// HALVANE_URL_OPENER, else xdg-open. Started without waiting; reaped on exit.
#pragma once

#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>

namespace halvane::shell {

// Nothing on success, else the system's error text.
std::optional<std::string> open_with_system_handler(boost::asio::io_context& io, const std::string& url);

}  // namespace halvane::shell
