/*
 * Gathers facts about the program and the machine, adds the host log's files and packs them into
 * one new archive file. The caller picks the folder with diagnosticsFolder, passes it to
 * writeDiagnosticsArchive, and can turn a path into a link with fileUrl. Facts that cannot be read
 * become placeholders or empty values, while failures to pack or write are returned as errors.
 */
#include "diagnostics_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "host_facts.h"
#include "host_log.h"
#include "os_error.h"
#include "path_segment.h"
#include "tar_gz.h"
#include "unique_fd.h"

namespace lumaro {

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The value of `key` in a shell-style "KEY=value" file, or empty.
std::string fileValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The key must start the line and be followed at once by "=", so NAME does not match a
    // PRETTY_NAME line. The first match wins, and a file that cannot be opened yields no lines.
    if (line.starts_with(key + "=")) return unquoted(line.substr(key.size() + 1));
  }
  return "";
}

// "$HOME/Downloads" or an absolute path; anything else counts as none.
std::string downloadFolder(const std::string& home, const char* configHome,
                           const char* downloadDir) {
  std::string value = downloadDir != nullptr ? downloadDir : "";
  if (value.empty()) {
    // A relative configuration folder is ignored in favour of .config under the home folder.
    std::string config =
        configHome != nullptr && configHome[0] == '/' ? std::string(configHome) : home + "/.config";
    value = fileValue(config + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR");
  }
  // No shell expands the file's text, so the five characters of $HOME are replaced here: with home
  // /home/u, "$HOME/Downloads" becomes "/home/u/Downloads".
  if (value.starts_with("$HOME")) value = home + value.substr(5);
  return value.starts_with("/") ? value : "";
}

std::string stampOf(std::time_t now, const char* format) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string memoryLine() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return "memory: unknown\n";
  auto mib = [&](unsigned long amount) {
    // Widened before multiplying so the product cannot overflow a 32-bit long; 4194304 units of
    // 4096 bytes shift down to 16384 MiB.
    return std::to_string(static_cast<unsigned long long>(amount) * info.mem_unit >> 20) + " MiB";
  };
  return "memory: " + mib(info.totalram) + " total, " + mib(info.freeram) + " free\n";
}

std::string environmentLine(const char* name) {
  const char* value = ::getenv(name);
  return std::string(name) + ": " + (value != nullptr ? logSafeText(value, 200) : "(unset)") + "\n";
}

std::string aboutText(const DiagnosticsAbout& about, std::time_t now) {
  std::string text = "program: " + about.programVersion + "\n";
  text += "build: " + about.buildConfiguration + "\n";
  text += "page: " + logSafeText(about.pageVersion, 64) + "\n";
  text += "process: " + std::to_string(::getpid()) + "\n";
  text += "exported: " + stampOf(now, "%Y-%m-%d %H:%M:%S %z") + "\n";
  for (const auto& [name, value] : hostFacts()) text += name + ": " + value + "\n";
  return text;
}

Result<std::string> writeNewFile(const std::string& folder, const std::string& stem,
                                 const std::string& bytes) {
  // The first attempt uses the plain name and later ones add "-2" up to "-99"; only a taken name
  // leads to another attempt.
  for (int attempt = 1; attempt < 100; ++attempt) {
    std::string path = folder + "/" + stem;
    if (attempt > 1) path += "-" + std::to_string(attempt);
    path += ".tar.gz";
    // O_EXCL makes the check and the creation one step, so two exports in the same second cannot
    // end up writing to one file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno == EEXIST) continue;
    if (!fd.valid()) return osError("create", path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      // A write that returns 0 sets no errno, so it is reported as a full disk instead of looping
      // forever.
      if (put <= 0) {
        // The error is built before unlink, which may overwrite errno.
        Error failure = osError("write", path, put < 0 ? errno : ENOSPC);
        ::unlink(path.c_str());
        return failure;
      }
      done += static_cast<size_t>(put);
    }
    // The umask can remove bits from the mode given to open, so it is set again exactly. The close
    // is checked too, because some file systems report a failed write only then.
    if (::fchmod(fd.get(), 0600) != 0 || fd.close() != 0) {
      Error failure = osError("write", path, errno);
      ::unlink(path.c_str());
      return failure;
    }
    return path;
  }
  return makeError("too many diagnostics archives in " + folder);
}

}  // namespace

std::string machineBasics() {
  std::string text =
      "system: " + logSafeText(fileValue("/etc/os-release", "PRETTY_NAME"), 200) + "\n";
  struct utsname names {};
  if (::uname(&names) == 0) {
    text += std::string("kernel: ") + names.sysname + " " + names.release + " " + names.version +
            " " + names.machine + "\n";
  }
  text += "processors: " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + "\n";
  text += memoryLine();
  for (const char* name :
       {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "DISPLAY", "LANG"}) {
    text += environmentLine(name);
  }
  return text;
}

Result<std::string> diagnosticsFolder(const char* home, const char* configHome,
                                      const char* downloadDir) {
  if (home == nullptr || home[0] != '/') return makeError("no home folder");
  std::string homeFolder = home;
  std::string downloads = downloadFolder(homeFolder, configHome, downloadDir);
  if (!downloads.empty() && isFolder(downloads)) return downloads;
  if (!isFolder(homeFolder)) return makeError("no home folder");
  return homeFolder;
}

Result<std::string> writeDiagnosticsArchive(const std::string& folder,
                                            const DiagnosticsAbout& about, HostLog* log,
                                            std::time_t now) {
  // Also names the top folder inside the archive, so unpacking yields one folder; a "-2" suffix
  // changes only the outer file name.
  std::string stem = "lumaro-diagnostics-" + stampOf(now, "%Y%m%d-%H%M%S");
  std::vector<ArchiveFile> files;
  files.push_back({stem + "/about.txt", aboutText(about, now), now});
  files.push_back({stem + "/machine.txt", machineBasics(), now});
  if (log != nullptr) {
    for (auto& [path, content] : log->contents()) {
      // With no slash, rfind returns npos and adding 1 wraps to 0, which keeps the whole name.
      std::string name = path.substr(path.rfind('/') + 1);
      files.push_back({stem + "/" + name, std::move(content), now});
    }
  }
  // The archive is complete in memory before any file is created, so a packing failure leaves
  // nothing on disk.
  std::string archive = TRY(tarGz(files));
  return writeNewFile(folder, stem, archive);
}

std::string fileUrl(const std::string& path) {
  std::string url = "file://";
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    url += "/" + escapePathSegment(path.substr(start, end - start));
    start = end + 1;
  }
  return url;
}

}  // namespace lumaro
