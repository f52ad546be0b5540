/*
 * Keeps a whole file system in one map from lower-cased, cleaned path to node. There is no tree: a
 * directory's children are found by comparing the parent path of the nodes with it. stat(),
 * list(), walk() and read() look paths up through resolve(), which follows links, while remove(),
 * append() and set_mtime() work on the node at the path itself. The failure sets use the same
 * keys, so a switch matches its path in any letter case.
 */
#include "fs/memory_file_system.h"

#include <algorithm>

#include "fs/windows_path.h"

namespace brannock::fs {

namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

halvane::Error not_found(std::string_view path) {
  return halvane::fail("The system cannot find the file specified: " + std::string(path));
}

}  // namespace

std::string MemoryFileSystem::key(std::string_view path) { return lower(winpath::clean(path)); }

// Adds missing parents first, by recursion, until dir() returns the path itself ("C:\") or ".";
// "C:\a\b" thus stores "C:\", then "C:\a", then itself. A node already there, of any kind, is left
// as it is.
void MemoryFileSystem::add_directory(std::string_view path) {
  std::string cleaned = winpath::clean(path);
  std::string k = lower(cleaned);
  if (nodes_.count(k) != 0) return;
  std::string parent = winpath::dir(cleaned);
  if (parent != cleaned && parent != ".") add_directory(parent);
  Node node;
  node.path = cleaned;
  node.directory = true;
  nodes_[k] = node;
}

void MemoryFileSystem::add_file(std::string_view path, std::string content, std::int64_t mtime_ns) {
  std::string cleaned = winpath::clean(path);
  std::string parent = winpath::dir(cleaned);
  if (parent != cleaned && parent != ".") add_directory(parent);
  Node node;
  node.path = cleaned;
  node.content = std::move(content);
  node.mtime_ns = mtime_ns;
  nodes_[lower(cleaned)] = node;
}

void MemoryFileSystem::add_symlink(std::string_view path, std::string_view target) {
  std::string cleaned = winpath::clean(path);
  std::string parent = winpath::dir(cleaned);
  if (parent != cleaned && parent != ".") add_directory(parent);
  Node node;
  node.path = cleaned;
  // Cleaning never yields an empty text, so this node always counts as a link. The target is later
  // looked up as given, not from the link's folder.
  node.link_target = winpath::clean(target);
  nodes_[lower(cleaned)] = node;
}

void MemoryFileSystem::set_mtime(std::string_view path, std::int64_t mtime_ns) {
  auto it = nodes_.find(key(path));
  if (it != nodes_.end()) it->second.mtime_ns = mtime_ns;
}

void MemoryFileSystem::append(std::string_view path, std::string_view bytes) {
  auto it = nodes_.find(key(path));
  if (it != nodes_.end()) it->second.content.append(bytes);
}

bool MemoryFileSystem::exists(std::string_view path) const { return nodes_.count(key(path)) != 0; }

std::string MemoryFileSystem::content(std::string_view path) const {
  auto it = nodes_.find(key(path));
  return it == nodes_.end() ? std::string() : it->second.content;
}

// Follows at most eight links in a row: a ninth leads to depth 9 and gives nullptr, so links that
// form a loop end as not found instead of recursing forever. Only a link at the full path is
// followed, not one among its parent folders.
const MemoryFileSystem::Node* MemoryFileSystem::resolve(std::string_view path, int depth) const {
  if (winpath::has_nul(path) || depth > 8) return nullptr;
  auto it = nodes_.find(key(path));
  if (it == nodes_.end()) return nullptr;
  if (!it->second.link_target.empty()) return resolve(it->second.link_target, depth + 1);
  return &it->second;
}

halvane::Result<FileStatus> MemoryFileSystem::stat(std::string_view path) const {
  // Checked under the path asked for, so a switch set on a link's target does not affect stat() of
  // the link.
  if (stat_failures_.count(key(path)) != 0) return halvane::fail("Access is denied.");
  const Node* node = resolve(path);
  if (node == nullptr) return not_found(path);
  FileStatus st;
  st.is_directory = node->directory;
  st.size = static_cast<std::int64_t>(node->content.size());
  st.mtime_ns = node->mtime_ns;
  return st;
}

// The pointers lead into nodes_ and hold until their node is erased, so a walk's visitor must not
// remove nodes while the walk runs.
std::vector<const MemoryFileSystem::Node*> MemoryFileSystem::children(const Node& directory) const {
  std::vector<const Node*> out;
  std::string dir_key = lower(directory.path);
  for (const auto& [k, node] : nodes_) {
    // A root such as "C:\" is its own dir(), so without this it would be its own child and a walk
    // would never end.
    if (k == dir_key) continue;
    if (lower(winpath::dir(node.path)) == dir_key) out.push_back(&node);
  }
  // The map runs in lower-cased order, but names are due in byte order of their stored case, where
  // "B" comes before "a".
  std::sort(out.begin(), out.end(),
            [](const Node* a, const Node* b) { return winpath::base(a->path) < winpath::base(b->path); });
  return out;
}

halvane::Result<std::vector<DirEntry>> MemoryFileSystem::list(std::string_view directory) const {
  if (list_failures_.count(key(directory)) != 0) return halvane::fail("Access is denied.");
  const Node* dir_node = resolve(directory);
  if (dir_node == nullptr) return not_found(directory);
  if (!dir_node->directory) return halvane::fail("The directory name is invalid.");
  std::vector<DirEntry> out;
  for (const Node* child : children(*dir_node)) {
    DirEntry entry;
    entry.name = std::string(winpath::base(child->path));
    // Follows links; a broken link or a path given to fail_stat() stays in the list with status_ok
    // false.
    auto st = stat(child->path);
    entry.status_ok = st.ok();
    if (st.ok()) entry.status = *st;
    out.push_back(std::move(entry));
  }
  return out;
}

// `shown` is the path under the root the caller named, node.path the stored one: when link "C:\l"
// leads to "C:\data", a walk of "C:\l" shows node "C:\data\a" as "C:\l\a".
WalkControl MemoryFileSystem::walk_node(const Node& node, const std::string& shown, const std::string& relative,
                                        const std::function<WalkControl(const WalkEntry&)>& visit) const {
  WalkEntry entry;
  entry.path = shown;
  entry.relative_path = relative;
  entry.status.is_directory = node.directory;
  entry.status.is_symlink = !node.link_target.empty();
  entry.status.size = static_cast<std::int64_t>(node.content.size());
  entry.status.mtime_ns = node.mtime_ns;
  WalkControl control = visit(entry);
  // kSkipDirectory has done its work once the children are skipped, so the parent gets kContinue
  // and goes on with the siblings; only kStop travels up.
  if (control != WalkControl::kContinue || !node.directory) {
    return control == WalkControl::kStop ? WalkControl::kStop : WalkControl::kContinue;
  }
  if (list_failures_.count(lower(node.path)) != 0) {
    entry.error = "Access is denied.";
    return visit(entry) == WalkControl::kStop ? WalkControl::kStop : WalkControl::kContinue;
  }
  for (const Node* child : children(node)) {
    std::string name(winpath::base(child->path));
    std::string child_relative;
    if (relative != ".") {
      child_relative = relative;
      child_relative += '\\';
    }
    child_relative += name;
    if (walk_node(*child, winpath::join(shown, name), child_relative, visit) == WalkControl::kStop) {
      return WalkControl::kStop;
    }
  }
  return WalkControl::kContinue;
}

halvane::Status MemoryFileSystem::walk(std::string_view root,
                                       const std::function<WalkControl(const WalkEntry&)>& visit) const {
  if (winpath::has_nul(root)) return halvane::fail("invalid argument");
  // The root itself is followed when it is a link; nothing below it is.
  const Node* node = resolve(root);
  if (node == nullptr || stat_failures_.count(key(root)) != 0) return not_found(root);
  walk_node(*node, winpath::clean(root), ".", visit);
  return halvane::Ok{};
}

halvane::Result<std::string> MemoryFileSystem::read(std::string_view path, std::int64_t offset,
                                                    std::size_t limit) const {
  if (read_failures_.count(key(path)) != 0) return halvane::fail("Access is denied.");
  const Node* node = resolve(path);
  if (node == nullptr) return not_found(path);
  if (node->directory) return halvane::fail("Access is denied.");
  if (offset < 0) return halvane::fail("negative offset");
  auto start = static_cast<std::size_t>(offset);
  // substr() throws for a start beyond the end, so that case is answered first. A limit that runs
  // past the end is merely cut: offset 8 and limit 5 on 10 bytes give 2 bytes.
  if (start >= node->content.size()) return std::string();
  return node->content.substr(start, limit);
}

halvane::Status MemoryFileSystem::remove(std::string_view path) {
  if (winpath::has_nul(path)) return halvane::fail("invalid argument");
  if (remove_failures_.count(key(path)) != 0) return halvane::fail("Access is denied.");
  // Looks the node up without resolve(), so a link is removed and its target stays.
  auto it = nodes_.find(key(path));
  if (it == nodes_.end()) return not_found(path);
  if (it->second.directory) return halvane::fail("Access is denied.");
  nodes_.erase(it);
  return halvane::Ok{};
}

}  // namespace brannock::fs
