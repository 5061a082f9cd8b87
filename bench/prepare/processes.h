// Child processes, timing and memory figures for the benchmark driver.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// Runs a program (searched in PATH) with its output to /dev/null; true on exit status 0.
bool run(const std::vector<std::string>& argv);
// The same, keeping what it writes to its standard output in `output`.
bool runOutput(const std::vector<std::string>& argv, std::string& output);
// Starts a program in the background; returns its pid or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath);
void stop(pid_t pid);

// Resets the peak resident set size of this process to its current size.
bool resetPeakRss();
// "VmRSS" or "VmHWM" of /proc/self/status, in bytes.
long long statusBytes(const char* field);

double median(std::vector<double> values);
double minimum(const std::vector<double>& values);
double maximum(const std::vector<double>& values);

// Removes `folder` once this process has ended, however it ends (killed included): a child
// process waits for the end of a pipe that only this process holds, then removes it. Make it
// before this process starts any thread.
class FolderRemover {
 public:
  explicit FolderRemover(const std::string& folder);
  ~FolderRemover();
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;
  void keep();  // the folder stays

 private:
  int pipe_ = -1;
};

// Removes every entry of a folder (not the folder).
void emptyFolder(const std::string& folder);
// Throws; main reports the message and exits with status 1 after the servers stop.
[[noreturn]] void fail(const std::string& message);

}  // namespace bench
