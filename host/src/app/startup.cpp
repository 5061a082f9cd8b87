/*
 * Builds the host in the order its parts depend on each other: log, private folders, service, page
 * handler, then the request handler that joins them. Errors travel back as Result or Status
 * values, and the entry point decides to hand them to failStartup(), which does not return. Only a
 * missing log is tolerated, since startHostLog() then returns null and start-up goes on. The log
 * should be installed before the other steps, because failStartup() records through whichever log
 * is installed.
 */
#include "startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "diagnostics_archive.h"
#include "host_log.h"
#include "host_request_handler.h"
#include "page_handler.h"
#include "private_files.h"
#include "support_operations.h"

namespace lumaro {

const char programVersion[] = LUMARO_VERSION;
const char buildConfiguration[] = LUMARO_BUILD_CONFIGURATION;

namespace {

// Joins the service's operations and the support operations in one table. The service is taken by
// reference, so it has to outlive the table.
BoundOperations boundOperations(DesktopService& service) {
  BoundOperations bound = bindDesktopService(service);
  // The lambda reads the environment when it is called, not when the table is built.
  bindSupportOperations(bound, SupportSettings{programVersion, buildConfiguration, [] {
                                                 return diagnosticsFolder(
                                                     std::getenv("HOME"),
                                                     std::getenv("XDG_CONFIG_HOME"),
                                                     std::getenv("XDG_DOWNLOAD_DIR"));
                                               }});
  return bound;
}

}  // namespace

std::shared_ptr<HostLog> startHostLog(const std::string& programName, const std::string& folder) {
  Result<std::string> chosen =
      folder.empty() ? hostLogFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))
                     : Result<std::string>(folder);
  // A failure to choose the folder is moved into the same result as a failure to open the log, so
  // the one check below handles both.
  Result<std::shared_ptr<HostLog>> log =
      chosen ? HostLog::open(*chosen)
             : Result<std::shared_ptr<HostLog>>(std::move(chosen).takeError());
  if (!log) {
    // Goes straight to standard error, as no log is installed at this point.
    std::string line = datedLine(std::time(nullptr), "no host log: " + log.error()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return nullptr;
  }
  installHostLog(*log);
  hostLog("startup", programName + " " + programVersion + ", process " +
                         std::to_string(::getpid()) + ", build " + buildConfiguration);
  return *log;
}

// Adds the slash only where it is missing: "/home/u/.cache" and "/home/u/.cache/" both give
// "/home/u/.cache/" + applicationIdentifier + "/media".
Result<std::string> mediaCacheFolder(const char* userCacheDir) {
  if (userCacheDir == nullptr || *userCacheDir == '\0') {
    return makeError("no user cache directory");
  }
  std::string folder = userCacheDir;
  if (folder.back() != '/') folder += '/';
  folder += applicationIdentifier;
  folder += "/media";
  return folder;
}

std::vector<std::string> programFolders(const char* userDataDir, const char* userCacheDir,
                                        const char* userStateDir) {
  std::vector<std::string> folders;
  // Skips a null or empty base, so the result may hold fewer than three folders, or none.
  auto add = [&](const char* base, const char* name) {
    if (base == nullptr || *base == '\0') return;
    std::string folder = base;
    if (folder.back() != '/') folder += '/';
    folders.push_back(folder + name);
  };
  add(userDataDir, applicationIdentifier);
  add(userCacheDir, applicationIdentifier);
  add(userStateDir, "lumaro");
  return folders;
}

// Sets the mask before walking the folders, so that files created meanwhile are already private.
// Stops at the first folder that fails and returns its error.
Status keepProgramFilesPrivate(const std::vector<std::string>& folders) {
  keepNewFilesPrivate();
  for (const std::string& folder : folders) TRY(tightenFolderTree(folder));
  return {};
}

Result<HostCore> startHost(const std::string& mediaFolder, const EmbeddedTree& pageBundle) {
  return startHost(mediaFolder, pageBundle, serviceBaseUrl, DesktopServiceOptions{});
}

Result<HostCore> startHost(const std::string& mediaFolder, const EmbeddedTree& pageBundle,
                           const std::string& serviceUrl, DesktopServiceOptions options) {
  HostCore core;
  // HostCore holds the service through a unique_ptr, so its address stays the same when the core
  // is moved out to the caller. The bound operations and the request handler below are made from a
  // reference to it.
  core.service = TRY(newDesktopService(mediaFolder, serviceUrl, options));
  // The page talks to the service origin it was built with, whatever origin the host's own
  // calls use.
  RequestHandler page = TRY(spaHandler(pageBundle, pageContentSecurityPolicy(serviceBaseUrl)));
  core.bound = boundOperations(*core.service);
  core.requestHandler = hostRequestHandler(*core.service, std::move(page));
  return core;
}

// Line breaks in the message become spaces, one for each character, so the result stays on one
// line: "a\r\nb" ends up with two spaces between a and b. The caller adds the final newline.
std::string datedLine(std::time_t when, const std::string& message) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = stamp;
  line += ' ';
  for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

// Reports twice, to the log and to standard error, so the reason is still visible when no log
// could be opened.
void failStartup(const std::string& message) {
  hostLog("startup", "failed: " + message);
  // exit() leaves the log's writer running with the record still queued: write it out first.
  if (auto log = installedHostLog()) log->flush();
  std::string line = datedLine(std::time(nullptr), message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace lumaro
