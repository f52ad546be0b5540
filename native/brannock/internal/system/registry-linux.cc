/*
 * Answers registry queries from a JSON text read once. Loading turns each top-level member into a
 * Key in file order, and the lookups then scan that list without changing it. A query joins the
 * root's name and the path into one full path and compares it without regard to ASCII case. A key
 * counts as present when it is listed or when a listed key lies below it.
 */
#include <fstream>
#include <sstream>

#include "json/json.h"
#include "system/linux_platform.h"

namespace brannock::platform {

namespace {

std::string_view root_name(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Changes ASCII letters alone; the bytes of other UTF-8 characters pass through, so those must
// match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_path(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string full_path(RegistryRoot root, std::string_view path) {
  return std::string(root_name(root)) + "\\" + std::string(path);
}

}  // namespace

std::unique_ptr<JsonFileRegistry> JsonFileRegistry::load(const std::string& native_path) {
  std::ifstream in(native_path, std::ios::binary);
  if (!in) return std::make_unique<JsonFileRegistry>();
  std::stringstream buffer;
  buffer << in.rdbuf();
  return from_text(buffer.str());
}

std::unique_ptr<JsonFileRegistry> JsonFileRegistry::from_text(std::string_view text) {
  auto registry = std::make_unique<JsonFileRegistry>();
  auto parsed = json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return registry;
  for (const json::Member& member : parsed->members()) {
    Key key;
    key.path = member.first;
    if (member.second.is_object()) {
      for (const json::Member& value : member.second.members()) {
        if (value.second.is_string()) {
          key.strings.emplace_back(value.first, value.second.as_string());
          continue;
        }
        // Other types are dropped here, so {"type": "REG_DWORD", "data": 5} later reads as an
        // empty string, like a missing value.
        const json::Value* type = value.second.find("type");
        const json::Value* data = value.second.find("data");
        if (type != nullptr && type->is_string() && data != nullptr && data->is_string() &&
            (type->as_string() == "REG_SZ" || type->as_string() == "REG_EXPAND_SZ")) {
          key.strings.emplace_back(value.first, data->as_string());
        }
      }
    }
    // Kept even without string values, because the key itself must still be found and enumerated.
    registry->keys_.push_back(std::move(key));
  }
  return registry;
}

// The first match in file order wins. The pointer leads into keys_ and is valid while that list is
// unchanged.
const JsonFileRegistry::Key* JsonFileRegistry::find(RegistryRoot root, std::string_view path) const {
  std::string wanted = full_path(root, path);
  for (const Key& key : keys_) {
    if (same_path(key.path, wanted)) return &key;
  }
  return nullptr;
}

halvane::Result<std::vector<std::string>> JsonFileRegistry::subkey_names(RegistryRoot root, std::string_view path,
                                                                         std::size_t limit) const {
  // The ending separator keeps a query for Uninstall from matching a key such as Uninstaller\Zeta.
  std::string prefix = full_path(root, path) + "\\";
  bool exists = find(root, path) != nullptr;
  std::vector<std::string> names;
  for (const Key& key : keys_) {
    if (key.path.size() <= prefix.size() || !same_path(key.path.substr(0, prefix.size()), prefix)) continue;
    exists = true;  // a key with sub-keys exists even when not listed itself
    std::string name = key.path.substr(prefix.size());
    // Keeps the first part below the prefix: EFT\Sub gives EFT, and a name without a separator
    // stays whole.
    name = name.substr(0, name.find('\\'));
    bool seen = false;
    for (const std::string& n : names) seen = seen || same_path(n, name);
    // The scan goes on once the limit is reached but adds nothing more; a limit of 0 gives an
    // empty list for a key that exists.
    if (!seen && names.size() < limit) names.push_back(name);
  }
  if (!exists) return halvane::fail("The system cannot find the file specified.");
  return names;
}

halvane::Status JsonFileRegistry::open_for_query(RegistryRoot root, std::string_view path) const {
  if (find(root, path) == nullptr) {
    // Covers a key that is merely the parent of listed ones. The names are not used, just whether
    // the call succeeds.
    auto children = subkey_names(root, path, 1);
    if (!children.ok()) return children.error();
  }
  return halvane::Ok{};
}

std::string JsonFileRegistry::string_value(RegistryRoot root, std::string_view path, std::string_view name) const {
  const Key* key = find(root, path);
  if (key == nullptr) return "";
  for (const auto& [value_name, data] : key->strings) {
    if (same_path(value_name, name)) return data;
  }
  return "";
}

}  // namespace brannock::platform
