// The loopback shell: the desktop program's start-up, serving the page over HTTP on
// 127.0.0.1 so that it runs in a normal browser.
//   lumaro-devshell --port N --cache DIR [--state DIR] [--service ORIGIN] [--request-timeout-ms N]
// --state DIR puts the host log there instead of the user's state folder.
// Test-only flags, which the desktop program does not have:
//   --service ORIGIN        the host's calls go to this loopback origin (http://127.0.0.1:PORT
//                           or http://localhost:PORT) instead of the built-in one; the page
//                           keeps the origin it was built with
//   --request-timeout-ms N  per-request time-out of the host's calls (default 120000)
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "application_settings.h"
#include "host_facts.h"
#include "private_files.h"
#include "shell.h"
#include "startup.h"

namespace {

constexpr const char* kUsage =
    "usage: lumaro-devshell --port N --cache DIR [--state DIR] [--service ORIGIN] "
    "[--request-timeout-ms N]";

struct Options {
  uint16_t port = 0;
  std::string cache;
  std::string state;
  std::string service = lumaro::serviceBaseUrl;
  lumaro::DesktopServiceOptions limits;
};

// Only plain-http loopback origins without a path: the flag exists for local tests.
bool loopbackOrigin(std::string_view origin) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (!origin.starts_with(prefix)) continue;
    std::string_view port = origin.substr(prefix.size());
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return error == std::errc() && end == port.data() + port.size() && value > 0 && value < 65536;
  }
  return false;
}

lumaro::Result<Options> parseOptions(int argc, char** argv) {
  Options options;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) return lumaro::makeError(kUsage);
    std::string_view value = argv[++i];
    if (flag == "--port") {
      unsigned port = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        return lumaro::makeError("invalid port " + std::string(value));
      }
      options.port = static_cast<uint16_t>(port);
      havePort = true;
    } else if (flag == "--cache") {
      options.cache = value;
    } else if (flag == "--state") {
      options.state = value;
    } else if (flag == "--service") {
      if (!loopbackOrigin(value))
        return lumaro::makeError("invalid service origin " + std::string(value));
      options.service = value;
    } else if (flag == "--request-timeout-ms") {
      unsigned long milliseconds = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
      if (error != std::errc() || end != value.data() + value.size() || milliseconds == 0 ||
          milliseconds > 120000) {
        return lumaro::makeError("invalid request time-out " + std::string(value));
      }
      options.limits.requestTimeout = std::chrono::milliseconds(milliseconds);
    } else {
      return lumaro::makeError(kUsage);
    }
  }
  if (!havePort || options.cache.empty()) return lumaro::makeError(kUsage);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumaro;
  // Before any thread starts, so that only the shell's wait receives them.
  shell::blockTerminationSignals();
  // The media cache it creates is its user's alone.
  keepNewFilesPrivate();

  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  std::shared_ptr<HostLog> log = startHostLog("lumaro-devshell", options->state);
  noteHostFact("shell", "loopback (the page in a browser)");
  auto core = startHost(options->cache, embeddedPageBundle(), options->service, options->limits);
  if (!core) failStartup(core.error());

  auto application = shell::newLoopbackApplication(
      applicationSettings(*core), shell::LoopbackOptions{options->port, &std::cout});
  if (!application) failStartup(application.error());
  auto window = (*application)->createWindow(shell::WindowSettings{});
  if (!window) failStartup(window.error());
  Status ran = (*application)->run();
  if (!ran) failStartup(ran.error());
  return 0;
}
