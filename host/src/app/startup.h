// Start-up shared by the desktop program and the loopback shell: the media cache folder,
// the desktop service, the page handler and the host's request handler; and the fatal
// start-up failure line.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "audio_cache.h"
#include "bound_operations.h"
#include "embedded_files.h"
#include "host_log.h"
#include "http_types.h"
#include "result.h"

namespace lumaro {

// Reverse-domain identifier of the program: single-instance key and cache sub-folder.
inline constexpr const char applicationIdentifier[] = "com.lumaro.hostdesk";
static_assert(sizeof(applicationIdentifier) - 1 == 19);

// Origin of the online game service, fixed at build time.
inline constexpr const char serviceBaseUrl[] = LUMARO_SERVICE_URL;

inline constexpr const char applicationName[] = "Lumaro AI 主持端";
inline constexpr const char applicationDescription[] = "Lumaro 线上场次主持与本机音频准备";

// The media cache folder below the user's cache directory:
// <cache dir>/<applicationIdentifier>/media. Fails when there is no cache directory.
Result<std::string> mediaCacheFolder(const char* userCacheDir);

// The desktop program's own folders: the web view's data and cache folders
// (<data dir>/<applicationIdentifier>, <cache dir>/<applicationIdentifier>, the media cache
// among them) and the log folder (<state dir>/lumaro). A missing directory is skipped.
std::vector<std::string> programFolders(const char* userDataDir, const char* userCacheDir,
                                        const char* userStateDir);

// Makes what the process creates from now on its user's alone (the file-creation mask 077,
// inherited by the web view's processes) and takes group and other permissions off what the
// folders already hold.
Status keepProgramFilesPrivate(const std::vector<std::string>& folders);

struct HostCore {
  std::unique_ptr<DesktopService> service;
  BoundOperations bound;  // what the page may call
  RequestHandler requestHandler;
};

// Creates the media folder and the service, the page handler over the bundle, and joins
// them in the host's request handler.
Result<HostCore> startHost(const std::string& mediaFolder, const EmbeddedTree& pageBundle);
// The same against another service origin and with other limits; only the loopback shell's
// test flags use it.
Result<HostCore> startHost(const std::string& mediaFolder, const EmbeddedTree& pageBundle,
                           const std::string& serviceUrl, DesktopServiceOptions options);

// The program's version and how it was built ("RelWithDebInfo, webdriver").
extern const char programVersion[];
extern const char buildConfiguration[];

// Opens the host log in `folder` (empty: the user's state folder), installs it and writes the
// start-up record. A log that cannot be opened is reported on standard error and the program
// runs without one.
std::shared_ptr<HostLog> startHostLog(const std::string& programName, const std::string& folder);

// "YYYY/MM/DD HH:MM:SS <message>" in local time.
std::string datedLine(std::time_t when, const std::string& message);

// Writes the dated line to standard error (and the failure to the host log) and exits with
// status 1.
[[noreturn]] void failStartup(const std::string& message);

}  // namespace lumaro
