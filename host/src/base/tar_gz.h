// A gzip-compressed tar archive of a few files held in memory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "result.h"

namespace lumaro {

struct ArchiveFile {
  std::string name;  // a relative path of at most 99 bytes, "/" between folders
  std::string content;
  std::time_t modified = 0;
};

// The bytes of a .tar.gz (POSIX ustar entries, mode 0600) holding the files in order.
Result<std::string> tarGz(const std::vector<ArchiveFile>& files);

}  // namespace lumaro
