// Reads a command's named JSON arguments with the command layer's own error
// texts, so every command refuses a missing or mistyped argument alike.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "halvane/result.h"

namespace halvane::shell {

// A progress channel of the page bridge, sent as {"__halvaneChannel": id}.
struct ChannelRef {
  std::uint64_t id = 0;
};

class CommandArgs {
 public:
  CommandArgs(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

  Result<std::string> text(const char* key) const;
  Result<std::uint32_t> u32(const char* key) const;
  Result<nlohmann::json> any(const char* key) const;
  Result<ChannelRef> channel(const char* key) const;

 private:
  const nlohmann::json* find(const char* key, std::string& error) const;
  std::string invalid(const char* key, const std::string& reason) const;

  std::string command_;
  const nlohmann::json& args_;
};

// How a JSON value is named in a type error ("integer `5`", "map", ...).
std::string describe_json_value(const nlohmann::json& value);

}  // namespace halvane::shell
