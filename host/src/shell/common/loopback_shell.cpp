// The loopback backend: the page is served over HTTP on 127.0.0.1 and runs in a normal
// browser. There is no window and no single-instance rule; SIGTERM and SIGINT quit.
#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "loopback_routes.h"
#include "loopback_server.h"
#include "shell.h"

namespace lumaro::shell {
namespace {

// How long quitting waits for the bound calls still queued or running to be answered.
constexpr std::chrono::milliseconds kCallDrainLimit{700};

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// The page in the browser stands in for the window: nothing to restore or focus.
class LoopbackWindow : public Window {
 public:
  void restore() override {}
  void focus() override {}
};

class LoopbackApplication : public Application {
 public:
  LoopbackApplication(ApplicationSettings settings, LoopbackOptions options)
      : settings_(std::move(settings)), options_(options) {}

  bool handedOver() const override { return false; }

  Result<Window*> createWindow(const WindowSettings&) override {
    if (window_) return makeError("the loopback shell has only one window");
    window_ = std::make_unique<LoopbackWindow>();
    return window_.get();
  }

  Status run() override {
    blockTerminationSignals();
    auto secret = LaunchSecret::generate();
    if (!secret) return makeError(secret.error());
    auto calls = std::make_shared<CallPool>(settings_.service);
    auto handler = loopbackShellHandler(calls, settings_.assets, settings_.pageOnly,
                                        std::make_shared<OpenedUrls>(), std::move(secret).value());
    LoopbackServerOptions serving;
    serving.admit = sameUserConnections();
    auto server = LoopbackServer::startDeferred(options_.port, std::move(handler), serving);
    if (!server) return makeError(server.error());
    if (options_.ready != nullptr) {
      *options_.ready << "listening on http://127.0.0.1:" << (*server)->port() << std::endl;
    }
    sigset_t set = terminationSignals();
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    // The hook first: it cancels a running preparation and makes the queued ones fail at
    // once, so every call gets its answer before the server stops.
    if (settings_.onShutdown) settings_.onShutdown();
    bool drained = calls->waitIdle(kCallDrainLimit);
    (*server)->stop();
    if (!drained) {
      // A call ignores the cancellation; the cache is consistent on disk (files are
      // published by rename), so leave without waiting for it.
      std::fflush(nullptr);
      _exit(0);
    }
    return {};
  }

 private:
  ApplicationSettings settings_;
  LoopbackOptions options_;
  std::unique_ptr<LoopbackWindow> window_;
};

}  // namespace

void blockTerminationSignals() {
  sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Result<std::unique_ptr<Application>> newLoopbackApplication(ApplicationSettings settings,
                                                            LoopbackOptions options) {
  if (!settings.service || !settings.assets) return makeError("shell settings incomplete");
  return std::unique_ptr<Application>(
      std::make_unique<LoopbackApplication>(std::move(settings), options));
}

}  // namespace lumaro::shell
