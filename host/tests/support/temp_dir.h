// Test helpers for the file system: a temporary folder removed with its contents, and
// small file utilities.
#pragma once

#include <string>
#include <vector>

namespace lumaro::testing {

class TempDir {
 public:
  TempDir();  // a fresh folder under the system's temporary directory
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
// Names in the folder that begin with the prefix.
std::vector<std::string> namesWithPrefix(const std::string& folder, const std::string& prefix);
int permissionBits(const std::string& path);

}  // namespace lumaro::testing
