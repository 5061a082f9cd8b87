/*
 * Starts child processes through one posix_spawnp helper, reads this process's memory figures from
 * /proc, and holds small statistics and folder helpers. run and runOutput wait for the child and
 * turn its exit status into a bool, while spawn returns at once with a pid for stop to end and
 * reap. FolderRemover works apart from these: it forks a child that blocks on a pipe until the
 * parent writes a byte or its end closes.
 */
#include "processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

namespace {

pid_t start(const std::vector<std::string>& argv, const std::string& outputPath) {
  // The pointers borrow the strings of argv, which outlive the spawn call. argv must hold at least
  // the program name, as args[0] is what is looked up in PATH.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 open the same file separately, each with its own offset; append mode keeps
  // them from overwriting each other.
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

bool run(const std::vector<std::string>& argv) {
  pid_t pid = start(argv, "/dev/null");
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runOutput(const std::vector<std::string>& argv, std::string& output) {
  char path[] = "/tmp/lumaro-bench-output-XXXXXX";
  // mkstemp creates the file under a unique name; the descriptor is not needed, since the child
  // opens the file again by path.
  int fd = ::mkstemp(path);
  if (fd < 0) return false;
  ::close(fd);
  pid_t pid = start(argv, path);
  int status = 0;
  // The pid test comes first because waitpid(-1) would wait for any child. `output` is filled even
  // when the result is false, so a caller can show what a failed program wrote.
  bool ok =
      pid >= 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  ::unlink(path);
  return ok;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath) {
  return start(argv, logPath);
}

void stop(pid_t pid) {
  // kill with 0 or a negative pid would signal a whole process group or more, so a failed spawn's
  // -1 ends here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Reaps the child, blocking for as long as it takes to exit after SIGTERM.
  waitpid(pid, &status, 0);
}

bool resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return clear.good();
}

long long statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon makes the whole field name match, not just its beginning. The kernel gives the value
  // in kB, so 2048 becomes 2097152; a field that is not found gives -1.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) {
      std::istringstream value(line.substr(prefix.size()));
      long long kib = 0;
      value >> kib;
      return kib * 1024;
    }
  }
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Needs at least one value. {3, 1, 2} sorts to a middle value of 2; {4, 1, 3, 2} has an even
  // count and gives (2 + 3) / 2 = 2.5.
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

FolderRemover::FolderRemover(const std::string& folder) {
  int ends[2];
  // Close-on-exec keeps programs started later from inheriting the write end, which would hold the
  // pipe open after this process ended.
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("cannot make a pipe");
  pid_t child = ::fork();
  if (child < 0) fail("cannot fork the folder remover");
  if (child == 0) {
    ::close(ends[1]);
    int null = ::open("/dev/null", O_RDWR);
    // Lets go of the inherited standard streams, so that a reader of this process's output is not
    // kept waiting by the child.
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    char word = 0;
    // Blocks until keep() sends 'k' or the write end closes. At the close read returns 0 and
    // `word` stays 0, so the folder is removed; a read broken off by a signal is repeated.
    while (::read(ends[0], &word, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    if (word != 'k') std::filesystem::remove_all(folder, ignored);
    ::_exit(0);
  }
  ::close(ends[0]);
  pipe_ = ends[1];
}

// Closing the pipe releases the child, which is not waited for: the removal may still be going on
// when this returns.
FolderRemover::~FolderRemover() { ::close(pipe_); }

void FolderRemover::keep() {
  if (::write(pipe_, "k", 1) != 1) fail("cannot keep the work folder");
}

void emptyFolder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::remove_all(entry.path());
}

void fail(const std::string& message) { throw std::runtime_error(message); }

}  // namespace bench
