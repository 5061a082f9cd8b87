// The host's diagnostic log: dated one-line records in a few rotating files of the user's state
// folder, written by a thread of its own so that no caller waits on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace lumaro {

struct HostLogLimits {
  int64_t fileBytes = 1 << 20;  // the current file is rotated before it would grow past this
  int rotatedFiles = 2;         // host.log.1 (newest) to host.log.N are kept besides host.log
  size_t queuedLines = 4096;    // lines waiting for the writer; more are counted and dropped
};

// The longest text of one record, in bytes; longer texts are cut.
inline constexpr size_t kMaxLogTextBytes = 2000;

// Text as it may stand in one record: invalid UTF-8 becomes U+FFFD; control characters (line
// breaks, tabs, escapes, C1 controls) and the Unicode line and paragraph separators become
// blanks, so no text can begin a record of its own; a text over `limit` bytes is cut at a
// character boundary and ends with "…".
std::string logSafeText(std::string_view text, size_t limit = kMaxLogTextBytes);

// The log folder: $XDG_STATE_HOME/lumaro when that is an absolute path, else
// $HOME/.local/state/lumaro. Fails without either.
Result<std::string> hostLogFolder(const char* stateHome, const char* home);

inline constexpr const char kHostLogName[] = "host.log";

class HostLog {
 public:
  // Creates the folder (0700, missing parents too) and starts the writer.
  static Result<std::shared_ptr<HostLog>> open(const std::string& folder,
                                               HostLogLimits limits = {});

  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;
  // Writes what is still queued, then stops the writer.
  ~HostLog();

  // Queues the record "<local time> <topic>: <text>"; returns at once, never throws.
  void write(std::string_view topic, std::string_view text) noexcept;
  // Returns once every record queued before the call has been written (or has failed to be).
  void flush();
  // The files that exist, oldest first, with their contents, read while nothing is written.
  std::vector<std::pair<std::string, std::string>> contents();

  const std::string& folder() const;

  struct State;

 private:
  explicit HostLog(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The process's log, installed at start-up; `hostLog` writes to it, or nowhere before.
void installHostLog(std::shared_ptr<HostLog> log);
std::shared_ptr<HostLog> installedHostLog();
void hostLog(std::string_view topic, std::string_view text) noexcept;

}  // namespace lumaro
