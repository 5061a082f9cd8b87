// The loopback backend in-process: it serves until a termination signal, then runs the
// shutdown hook before it stops serving. Its own program, as it blocks and raises signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "loopback_server.h"
#include "serving_support.h"
#include "shell.h"

namespace lumaro::shell {
namespace {

// A port that was free a moment ago.
uint16_t freePort() {
  auto server = LoopbackServer::start(0, [](const HttpRequest&) { return HttpResponse{}; });
  EXPECT_TRUE(server.ok());
  uint16_t port = (*server)->port();
  (*server)->stop();
  return port;
}

bool answers(uint16_t port) {
  testing::RawClient client(port);
  return client.connected() && client.get("/").status == 200;
}

TEST(LoopbackShell, TerminationRunsTheShutdownHookWhileCallsStillReachTheService) {
  // Blocked here, so that the shell's wait (and only it) receives the signal.
  blockTerminationSignals();

  std::atomic<int> hookRuns{0};
  std::atomic<bool> servingDuringHook{false};
  uint16_t port = freePort();

  ApplicationSettings settings;
  settings.identifier = "com.lumaro.hostdesk";
  settings.service = std::make_shared<BoundService>();
  settings.assets = [](const HttpRequest&) { return HttpResponse::text(200, "page"); };
  settings.onShutdown = [&] {
    // A preparation cancelled by the hook must still be able to answer its caller.
    servingDuringHook = answers(port);
    ++hookRuns;
  };
  std::ostringstream ready;
  auto app = newLoopbackApplication(std::move(settings), LoopbackOptions{port, &ready});
  ASSERT_TRUE(app.ok()) << app.error();
  ASSERT_TRUE((*app)->createWindow(WindowSettings{}).ok());
  EXPECT_FALSE((*app)->createWindow(WindowSettings{}).ok()) << "a second window";

  Status ran;
  std::thread runner([&] { ran = (*app)->run(); });
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!answers(port) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(answers(port)) << "the loopback shell did not serve";
  EXPECT_EQ(hookRuns, 0);

  kill(getpid(), SIGTERM);
  runner.join();
  EXPECT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(hookRuns, 1);
  EXPECT_TRUE(servingDuringHook);
  EXPECT_FALSE(answers(port)) << "still serving after run returned";
  EXPECT_EQ(ready.str(), "listening on http://127.0.0.1:" + std::to_string(port) + "\n");
}

}  // namespace
}  // namespace lumaro::shell
