// The loopback shell: the desktop program's start-up, serving the page over HTTP on
// 127.0.0.1 so that it runs in a normal browser.
//   lumaro-devshell --port N --cache DIR
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "startup.h"

namespace {

constexpr const char* kUsage = "usage: lumaro-devshell --port N --cache DIR";

struct Options {
  uint16_t port = 0;
  std::string cache;
};

// Reads the arguments as flag and value pairs, in either order. When a flag is repeated, the last
// value wins.
lumaro::Result<Options> parseOptions(int argc, char** argv) {
  Options options;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Tested before the flag's name, so the argv[++i] below stays within the arguments.
    if (i + 1 >= argc) return lumaro::makeError(kUsage);
    std::string_view value = argv[++i];
    if (flag == "--port") {
      unsigned port = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      // from_chars stops at the first character it cannot use, so "80x" parses as 80 with end at
      // the "x"; comparing end with the end of the value rejects it. The range test must come
      // before the cast to 16 bits, which would turn 65536 into 0.
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        return lumaro::makeError("invalid port " + std::string(value));
      }
      options.port = static_cast<uint16_t>(port);
      havePort = true;
    } else if (flag == "--cache") {
      options.cache = value;
    } else {
      return lumaro::makeError(kUsage);
    }
  }
  // Port 0 is accepted when it is given, which is why havePort exists beside the number.
  if (!havePort || options.cache.empty()) return lumaro::makeError(kUsage);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumaro;
  // Before any thread starts, so that only the shell's wait receives them.
  shell::blockTerminationSignals();

  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  auto core = startHost(options->cache, embeddedPageBundle());
  if (!core) failStartup(core.error());

  shell::ApplicationSettings app;
  app.name = applicationName;
  app.description = applicationDescription;
  app.identifier = applicationIdentifier;
  app.service = core->bound;
  app.assets = core->requestHandler;
  // The shutdown callback borrows this pointer. It relies on core, declared before application and
  // so destroyed after it when main returns.
  DesktopService* service = core->service.get();
  app.onShutdown = [service] { service->ReleaseResources(); };

  auto application =
      shell::newLoopbackApplication(std::move(app), shell::LoopbackOptions{options->port, &std::cout});
  if (!application) failStartup(application.error());
  auto window = (*application)->createWindow(shell::WindowSettings{});
  if (!window) failStartup(window.error());
  Status ran = (*application)->run();
  if (!ran) failStartup(ran.error());
  return 0;
}
