/*
 * Looks up named values in a command's JSON arguments and turns them into checked C++ values. Each
 * reader goes through find, which yields either a pointer into the caller's JSON or a finished
 * error text, and then tests the type itself before converting, so a mismatch becomes a failed
 * Result and not a JSON exception. The arguments are held by reference, so that JSON must outlive
 * the CommandArgs; the results are copies and do not depend on it.
 */
#include "bridge/command_args.h"

namespace halvane::shell {

std::string describe_json_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string CommandArgs::invalid(const char* key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

const nlohmann::json* CommandArgs::find(const char* key, std::string& error) const {
  if (args_.is_object()) {
    auto it = args_.find(key);
    // A key that holds null counts as found: text, u32 and channel then refuse it as a type error,
    // while any passes it on.
    if (it != args_.end()) return &*it;
  }
  error = invalid(key, "command " + command_ + " missing required key " + key);
  return nullptr;
}

Result<std::string> CommandArgs::text(const char* key) const {
  std::string error;
  const auto* v = find(key, error);
  if (!v) return fail(error);
  if (!v->is_string()) {
    return fail(invalid(key, "invalid type: " + describe_json_value(*v) + ", expected a string"));
  }
  return v->get<std::string>();
}

Result<std::uint32_t> CommandArgs::u32(const char* key) const {
  std::string error;
  const auto* v = find(key, error);
  if (!v) return fail(error);
  if (v->is_number_unsigned() || v->is_number_integer()) {
    // JSON integers are stored signed or unsigned, so each form is compared in its own type before
    // narrowing. 4294967295 fits; 4294967296 and -1 do not, and would wrap to another number if
    // cast unchecked.
    bool fits = v->is_number_unsigned() ? v->get<std::uint64_t>() <= 0xFFFFFFFFu
                                        : v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 0xFFFFFFFF;
    if (fits) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    return fail(invalid(key, "invalid value: " + describe_json_value(*v) + ", expected u32"));
  }
  return fail(invalid(key, "invalid type: " + describe_json_value(*v) + ", expected u32"));
}

Result<nlohmann::json> CommandArgs::any(const char* key) const {
  std::string error;
  const auto* v = find(key, error);
  if (!v) return fail(error);
  return *v;
}

Result<ChannelRef> CommandArgs::channel(const char* key) const {
  std::string error;
  const auto* v = find(key, error);
  if (!v) return fail(error);
  // The object must hold this key and no other.
  if (v->is_object() && v->size() == 1 && v->contains("__halvaneChannel")) {
    const auto& id = (*v)["__halvaneChannel"];
    if (id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0)) {
      return ChannelRef{id.get<std::uint64_t>()};
    }
  }
  return fail(invalid(key, "invalid type: " + describe_json_value(*v) + ", expected a progress channel"));
}

}  // namespace halvane::shell
