/*
 * Keeps bundle files in a sorted map, whose order lets isDirectory find a folder from its first
 * entry without scanning.
 */
#include "embedded_files.h"

namespace lumaro {

void EmbeddedTree::add(std::string name, std::string_view data) {
  files_.insert_or_assign(std::move(name), EmbeddedFile{data});
}

const EmbeddedFile* EmbeddedTree::find(std::string_view name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

bool EmbeddedTree::isDirectory(std::string_view name) const {
  if (name.empty()) return !files_.empty();
  std::string prefix(name);
  prefix.push_back('/');
  // Names sharing a prefix are neighbours, so checking the first one at or after "assets/" is
  // enough.
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace lumaro
