// The diagnostics archive a venue sends with a support call: the host log, the program's and
// the page's versions and the machine's basics, in one .tar.gz written by the program itself.
#pragma once

#include <ctime>
#include <string>

#include "result.h"

namespace lumaro {

class HostLog;

struct DiagnosticsAbout {
  std::string programVersion;
  std::string buildConfiguration;
  std::string pageVersion;
};

// The operating system, kernel, processors, memory and session type of this machine, as
// "name: value" lines.
std::string machineBasics();

// Where archives go: the user's download folder (XDG_DOWNLOAD_DIR from the environment or
// from user-dirs.dirs of the configuration folder) when it exists, else the home folder.
Result<std::string> diagnosticsFolder(const char* home, const char* configHome,
                                      const char* downloadDir);

// Writes "lumaro-diagnostics-YYYYMMDD-HHMMSS.tar.gz" (a new file, 0600; "-2", "-3"… when the
// name is taken) into `folder` and returns its path. `log` may be null (no log files then).
Result<std::string> writeDiagnosticsArchive(const std::string& folder,
                                            const DiagnosticsAbout& about, HostLog* log,
                                            std::time_t now);

// "file:///path/to/folder" with each path segment percent-encoded.
std::string fileUrl(const std::string& path);

}  // namespace lumaro
