// local_core_request at the edge: one new scanner process per call.
#pragma once

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "halvane/result.h"

namespace halvane::shell {

// The scanner's reply as it printed it (checked to be one JSON value), or
// the failure's text.
using LocalCoreDone = std::function<void(Result<std::string>)>;

// `program` is the resolved scanner path, or the resolution error text.
// `done` runs once, on one of the context's threads.
void run_local_core_request(boost::asio::io_context& io, const nlohmann::json& request,
                            const Result<std::filesystem::path>& program, LocalCoreDone done);

// The path of the running executable (/proc/self/exe).
Result<std::filesystem::path> current_executable();

}  // namespace halvane::shell
