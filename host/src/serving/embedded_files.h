// A read-only file tree carried inside the executable (the built page bundle).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumaro {

struct EmbeddedFile {
  std::string_view data;  // static storage
};

// Names are relative paths with '/' separators ("index.html", "assets/index-abc.js").
class EmbeddedTree {
 public:
  void add(std::string name, std::string_view data);
  const EmbeddedFile* find(std::string_view name) const;  // nullptr when absent
  bool isDirectory(std::string_view name) const;          // some entry lies below name + "/"
  const std::map<std::string, EmbeddedFile, std::less<>>& files() const { return files_; }

 private:
  std::map<std::string, EmbeddedFile, std::less<>> files_;
};

// The page bundle embedded at build time (generated source).
const EmbeddedTree& embeddedPageBundle();

}  // namespace lumaro
