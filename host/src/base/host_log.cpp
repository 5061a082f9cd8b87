/*
 * Writes log records to a size-limited, rotated file from a background thread, so that callers do
 * not wait for the disk. write() formats a record and puts it in a bounded queue; run() takes the
 * whole queue at once and passes it to writeRecords(), which opens, fills and rotates the file.
 * Two mutexes keep the sides apart: queueMutex covers the queue and its counters, fileMutex the
 * file. The free functions at the end hold one installed log for the process, and hostLog() does
 * nothing while none is installed.
 */
#include "host_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "directories.h"
#include "os_error.h"
#include "unique_fd.h"
#include "utf8_text.h"

namespace lumaro {

namespace {

constexpr std::string_view kEllipsis = "…";

// Bytes of the UTF-8 sequence that starts with `lead` (1 for anything else).
size_t sequenceLength(unsigned char lead) {
  // Judges by the lead byte alone, so the text must already be valid UTF-8; logSafeText() sees to
  // that.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Removes the continuation bytes (10xxxxxx) and then the lead byte, so that a cut never leaves
// half a character.
void popCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
    text.pop_back();
  }
  if (!text.empty()) text.pop_back();
}

// True for the characters that end a line somewhere or steer a terminal.
bool breaksLine(std::string_view character) {
  auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  // C2 80 to C2 9F encode the control characters U+0080 to U+009F, next line (U+0085) among them.
  if (character.size() == 2)
    return first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
  return character == "\u2028" || character == "\u2029";
}

// "2026-12-31 18:05:07.123 +0800"
std::string localStamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%s.%03d %s", date, static_cast<int>(millis.count()), zone);
  return stamp;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
Result<std::string> readWhole(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return osError("open", path, errno);
  std::string text;
  char chunk[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return osError("read", path, errno);
    if (got == 0) return text;
    text.append(chunk, static_cast<size_t>(got));
  }
}

// write() may accept only part of the bytes, so the loop goes on with the rest. On false, some of
// them may already be in the file.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

}  // namespace

// Cleans text so that a record stays on one line, and cuts it at whole characters. With a limit of
// 64 and 63 ASCII bytes so far, a two-byte character no longer fits: two bytes are popped to reach
// 61, and the three-byte ellipsis brings it to 64.
std::string logSafeText(std::string_view text, size_t limit) {
  std::string valid = validUtf8(text);
  std::string safe;
  safe.reserve(valid.size());
  for (size_t at = 0; at < valid.size();) {
    size_t length = sequenceLength(static_cast<unsigned char>(valid[at]));
    std::string_view character = std::string_view(valid).substr(at, length);
    if (safe.size() + character.size() > limit) {
      while (!safe.empty() && safe.size() + kEllipsis.size() > limit) popCharacter(safe);
      return safe += kEllipsis;
    }
    if (breaksLine(character)) {
      safe += ' ';
    } else {
      safe += character;
    }
    at += length;
  }
  return safe;
}

// A relative or empty XDG_STATE_HOME is ignored and HOME is tried instead, so "/home/u" gives
// "/home/u/.local/state/lumaro".
Result<std::string> hostLogFolder(const char* stateHome, const char* home) {
  if (stateHome != nullptr && stateHome[0] == '/') return std::string(stateHome) + "/lumaro";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/lumaro";
  return makeError("no user state folder");
}

struct HostLog::State {
  std::string folder;
  HostLogLimits limits;

  std::mutex queueMutex;  // guards queue, dropped, queued, written and stopping
  std::condition_variable wake;
  std::condition_variable progressed;
  std::deque<std::string> queue;
  uint64_t dropped = 0;
  uint64_t queued = 0;   // records accepted so far
  uint64_t written = 0;  // records the writer has finished with
  bool stopping = false;

  std::mutex fileMutex;  // guards file and fileSize: held while the writer writes or rotates
  UniqueFd file;
  int64_t fileSize = 0;

  std::thread writer;

  // Generation 0 is the current file; higher numbers are older files.
  std::string path(int generation) const {
    std::string name = folder + "/" + kHostLogName;
    return generation == 0 ? name : name + "." + std::to_string(generation);
  }

  void run();
  void writeRecords(const std::deque<std::string>& records);
  bool ensureFile();
  bool rotate();
};

// The current file, opened again when it was rotated or removed by someone else.
bool HostLog::State::ensureFile() {
  std::string current = path(0);
  struct stat onDisk, open;
  // Compares inode and device of the path with those of the open descriptor. After a rename or
  // removal by another process they differ, and writing on would go to a file no longer at this
  // path.
  if (file.valid() && ::stat(current.c_str(), &onDisk) == 0 && ::fstat(file.get(), &open) == 0 &&
      onDisk.st_ino == open.st_ino && onDisk.st_dev == open.st_dev) {
    fileSize = open.st_size;
    return true;
  }
  file.reset();
  if (!makeDirectories(folder, 0700)) return false;
  file.reset(::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // The mode given to open() applies only to a new file, so fchmod() also narrows one that was
  // already there.
  if (!file.valid() || ::fchmod(file.get(), 0600) != 0 || ::fstat(file.get(), &open) != 0) {
    file.reset();
    return false;
  }
  fileSize = open.st_size;
  return true;
}

// Call with fileMutex held. ensureFile() then opens a fresh current file and sets fileSize again.
bool HostLog::State::rotate() {
  file.reset();
  if (limits.rotatedFiles <= 0) {
    ::unlink(path(0).c_str());
  } else {
    // Moves the oldest first so that no file is overwritten before it has moved on. With
    // rotatedFiles at 3, .2 replaces .3, .1 becomes .2, and the current file becomes .1.
    // Generations that do not exist yet simply fail to rename.
    for (int generation = limits.rotatedFiles - 1; generation >= 0; --generation) {
      ::rename(path(generation).c_str(), path(generation + 1).c_str());
    }
  }
  return ensureFile();
}

// Collects records in memory and writes them together, rotating in between where the size limit
// requires it. On a failure the rest of the batch is lost and the writer thread carries on.
void HostLog::State::writeRecords(const std::deque<std::string>& records) {
  std::lock_guard lock(fileMutex);
  if (!ensureFile()) return;
  std::string pending;
  for (const std::string& record : records) {
    bool full = fileSize + static_cast<int64_t>(pending.size() + record.size()) > limits.fileBytes;
    // An empty file is not rotated, so a record longer than fileBytes still gets written, alone.
    // With fileBytes 100, fileSize 60 and records of 30 and 20 bytes, the first fits (90); the
    // second would make 110, so the 30 are written, the file is rotated and the 20 start the new
    // one.
    if (full && fileSize + static_cast<int64_t>(pending.size()) > 0) {
      if (!writeAll(file.get(), pending) || !rotate()) return;
      pending.clear();
    }
    pending += record;
  }
  if (writeAll(file.get(), pending)) fileSize += static_cast<int64_t>(pending.size());
}

void HostLog::State::run() {
  std::unique_lock lock(queueMutex);
  while (true) {
    // Also wakes for stopping, but returns only once the queue is empty, so records queued before
    // destruction still go to writeRecords().
    wake.wait(lock, [this] { return stopping || !queue.empty(); });
    if (queue.empty()) return;
    std::deque<std::string> records;
    records.swap(queue);
    if (dropped > 0) {
      records.push_front(localStamp() + " log: " + std::to_string(dropped) +
                         " records dropped while the disk was slow\n");
      dropped = 0;
    }
    size_t taken = records.size();
    // Disk work happens without queueMutex, so write() can keep queuing meanwhile.
    lock.unlock();
    writeRecords(records);
    lock.lock();
    written += taken;
    progressed.notify_all();
  }
}

// Prepares the private folder and starts the writer thread. The log file itself is opened with the
// first batch, so a file that cannot be opened is not reported here.
Result<std::shared_ptr<HostLog>> HostLog::open(const std::string& folder, HostLogLimits limits) {
  TRY(makeDirectories(folder, 0700));
  // makeDirectories() leaves an existing folder's mode alone, so it is narrowed here.
  if (::chmod(folder.c_str(), 0700) != 0) return osError("chmod", folder, errno);
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->limits = limits;
  // The thread uses the State's address, which does not change when the unique_ptr moves into the
  // HostLog.
  State* running = state.get();
  try {
    running->writer = std::thread([running] { running->run(); });
  } catch (const std::system_error& failure) {
    return makeError(std::string("cannot start the log writer: ") + failure.what());
  }
  return std::shared_ptr<HostLog>(new HostLog(std::move(state)));
}

HostLog::HostLog(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Joins the writer before state_ is destroyed, because the thread works on that State. This can
// wait for the disk while the remaining records are handled.
HostLog::~HostLog() {
  {
    std::lock_guard lock(state_->queueMutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->writer.join();
}

// The record is formatted before the lock is taken, which keeps the locked part short.
void HostLog::write(std::string_view topic, std::string_view text) noexcept {
  try {
    std::string record = localStamp();
    record += ' ';
    record += logSafeText(topic, 64);
    record += ": ";
    record += logSafeText(text);
    record += '\n';
    {
      std::lock_guard lock(state_->queueMutex);
      // A full queue turns away the new record and keeps the older ones. The writer reports the
      // count with its next batch.
      if (state_->queue.size() >= state_->limits.queuedLines) {
        ++state_->dropped;
        return;
      }
      state_->queue.push_back(std::move(record));
      ++state_->queued;
    }
    state_->wake.notify_one();
  } catch (...) {
    // Out of memory: the record is lost, the caller goes on.
  }
}

void HostLog::flush() {
  std::unique_lock lock(state_->queueMutex);
  // The target is fixed on entry, so records queued later by other threads do not prolong the
  // wait.
  uint64_t target = state_->queued;
  state_->progressed.wait(lock, [&] { return state_->written >= target; });
}

std::vector<std::pair<std::string, std::string>> HostLog::contents() {
  // Has to come before fileMutex is taken: the writer needs that mutex to make progress, so
  // waiting while holding it would deadlock.
  flush();
  std::lock_guard lock(state_->fileMutex);
  std::vector<std::pair<std::string, std::string>> files;
  // Oldest file first, so the texts follow in time order. Files that are missing or unreadable are
  // left out.
  for (int generation = state_->limits.rotatedFiles; generation >= 0; --generation) {
    std::string path = state_->path(generation);
    if (auto text = readWhole(path)) files.emplace_back(path, std::move(text).value());
  }
  return files;
}

const std::string& HostLog::folder() const { return state_->folder; }

namespace {

std::mutex installedMutex;  // guards installed
std::shared_ptr<HostLog> installed;

}  // namespace

void installHostLog(std::shared_ptr<HostLog> log) {
  std::lock_guard lock(installedMutex);
  installed = std::move(log);
}

std::shared_ptr<HostLog> installedHostLog() {
  std::lock_guard lock(installedMutex);
  return installed;
}

// Copies the pointer under the lock and writes outside it. The copy keeps the log alive even if
// another thread installs a different one meanwhile.
void hostLog(std::string_view topic, std::string_view text) noexcept {
  std::shared_ptr<HostLog> log;
  {
    std::lock_guard lock(installedMutex);
    log = installed;
  }
  if (log) log->write(topic, text);
}

}  // namespace lumaro
