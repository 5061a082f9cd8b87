// The loopback server against clients that hold on to it: slow or stalled senders, idle
// connections, readers that stop taking their answer, more connections than it keeps, and
// answers that come later from another thread while the workers serve everyone else.
#include "loopback_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serving_support.h"

namespace lumaro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RawClient;

constexpr size_t kBigAnswer = size_t{24} << 20;  // far more than the socket buffers hold
constexpr int kSmallReceiveBuffer = 16 * 1024;

// Requests to "/later" wait for the test to answer them; "/big" is answered with kBigAnswer
// bytes; every other path is echoed at once.
class ServerLimitsTest : public ::testing::Test {
 protected:
  void start(LoopbackServerOptions options) {
    auto server = LoopbackServer::startDeferred(
        0,
        [this](const HttpRequest& request, Responder respond) {
          if (request.path == "/later") {
            std::lock_guard lock(mutex_);
            waiting_.emplace_back(request.query, std::move(respond));
            arrived_.notify_all();
            return;
          }
          if (request.path == "/dropped") return;  // the responder goes unused
          if (request.path == "/big") {
            return respond(
                HttpResponse::bytes(200, "application/octet-stream", std::string(kBigAnswer, 'b')));
          }
          respond(HttpResponse::text(200, "now " + request.path));
        },
        options);
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server).value();
  }

  std::string request(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
           "\r\n\r\n";
  }

  bool waitForLater(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 20s, [&] { return waiting_.size() >= count; });
  }

  // Answers every waiting request from another thread, naming its query.
  void answerLater() {
    std::vector<std::pair<std::string, Responder>> responders;
    {
      std::lock_guard lock(mutex_);
      responders.swap(waiting_);
    }
    std::thread([responders = std::move(responders)] {
      for (const auto& [query, respond] : responders) {
        respond(HttpResponse::text(200, "later " + query));
      }
    }).join();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, Responder>> waiting_;  // query, responder
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(ServerLimitsTest, ClientsTooSlowToSendARequestOrIdleTooLongAreClosed) {
  LoopbackServerOptions options;
  options.requestTimeout = 400ms;
  options.idleTimeout = 1500ms;
  start(options);
  const std::string head = request("/echo");
  struct Case {
    const char* name;
    std::function<void(RawClient&)> behave;  // runs before the wait for the close
    std::chrono::milliseconds atLeast;       // the server must not close it sooner
  };
  const Case cases[] = {
      {"sends nothing", [](RawClient&) {}, options.requestTimeout},
      {"half a head", [&](RawClient& c) { c.send(head.substr(0, 20)); }, options.requestTimeout},
      // Each byte arrives well within the time-out, the head never completes.
      {"head a byte at a time",
       [&](RawClient& c) {
         for (size_t i = 0; i < 8; ++i) {
           c.send(head.substr(i, 1));
           std::this_thread::sleep_for(100ms);
         }
       },
       options.requestTimeout},
      {"head without its body",
       [&](RawClient& c) {
         c.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
                "\r\nContent-Length: 10\r\n\r\nabc");
       },
       options.requestTimeout},
      {"idle after an answer", [&](RawClient& c) { EXPECT_EQ(c.get("/echo").body, "now /echo\n"); },
       options.idleTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto began = Clock::now();
    RawClient client(server_->port());
    ASSERT_TRUE(client.connected());
    c.behave(client);
    // Meanwhile another client is served as usual.
    RawClient other(server_->port());
    EXPECT_EQ(other.get("/echo").status, 200);
    EXPECT_TRUE(client.closedByServer());
    EXPECT_GE(Clock::now() - began, c.atLeast);
  }
}

TEST_F(ServerLimitsTest, AKeptAliveConnectionOutlivesTheRequestTimeout) {
  LoopbackServerOptions options;
  options.requestTimeout = 200ms;
  options.idleTimeout = 30s;
  start(options);
  RawClient client(server_->port());
  EXPECT_EQ(client.get("/a").body, "now /a\n");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(client.get("/b").body, "now /b\n");
}

TEST_F(ServerLimitsTest, ANewConnectionPastTheCapClosesTheOneWaitingLongestForItsClient) {
  LoopbackServerOptions options;
  options.maxConnections = 4;
  options.requestTimeout = 60s;  // the unfinished heads below must not run out on a slow machine
  start(options);
  // Each step waits for an answer, so the server has accepted a connection before the next
  // one's moment: a connection counts from its acceptance, a kept-alive one from going idle.
  std::vector<std::unique_ptr<RawClient>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<RawClient>(server_->port()));
    EXPECT_EQ(holders.back()->get("/echo").body, "now /echo\n");  // 0 idle, then 1 idle
  }
  for (int i = 2; i < 4; ++i) {
    holders.push_back(std::make_unique<RawClient>(server_->port()));
    holders.back()->send(request("/echo").substr(0, 10));  // a head that stays unfinished
  }
  // Holder 0 was accepted first, but served again it waits for its client only from now on.
  EXPECT_EQ(holders[0]->get("/echo").body, "now /echo\n");

  RawClient newcomer(server_->port());
  EXPECT_EQ(newcomer.get("/x").body, "now /x\n");
  // Holder 1 has waited longest: idle since before holders 2 and 3 were accepted.
  EXPECT_TRUE(holders[1]->closedByServer());
  EXPECT_EQ(holders[0]->get("/echo").body, "now /echo\n");
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    holders[i]->send(request("/echo").substr(10));
    EXPECT_EQ(holders[i]->read().body, "now /echo\n");
  }
}

TEST_F(ServerLimitsTest, AClientThatTakesNoneOfItsAnswerForTheWriteTimeoutIsClosed) {
  LoopbackServerOptions options;
  options.writeTimeout = 1500ms;
  start(options);
  const auto pause = options.writeTimeout / 3;
  constexpr size_t kPiece = size_t{5} << 20;  // more than the buffers of both ends hold
  struct Case {
    const char* name;
    int pieces;  // taken one after each pause
    bool takesTheRest;
  };
  const Case cases[] = {
      {"takes nothing", 0, false},
      {"takes some, then nothing", 2, false},
      {"takes all of it, pausing less than the limit each time", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto began = Clock::now();
    RawClient client(server_->port(), kSmallReceiveBuffer);
    client.send(request("/big"));
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) head += client.readRaw(1);
    ASSERT_EQ(head.substr(0, 12), "HTTP/1.1 200");
    size_t taken = 0;  // of the body
    for (int i = 0; i < c.pieces; ++i) {
      std::this_thread::sleep_for(pause);
      taken += client.readRaw(kPiece).size();
    }
    if (c.takesTheRest) {
      taken += client.readRaw(kBigAnswer - taken).size();
      EXPECT_EQ(taken, kBigAnswer);
      EXPECT_EQ(client.get("/echo").body, "now /echo\n");
      continue;
    }
    // The server, stalled on the answer, leaves this request unread, so its close resets the
    // connection, which the client sees without reading.
    client.send(request("/echo"));
    ASSERT_TRUE(client.endedWithin(30s));
    // The time-out counts from the last write that moved bytes, after the last piece taken.
    EXPECT_GE(Clock::now() - began, options.writeTimeout + c.pieces * pause);
    taken += client.readRaw(kBigAnswer).size();
    EXPECT_LT(taken, kBigAnswer);
    RawClient other(server_->port());
    EXPECT_EQ(other.get("/echo").status, 200);
  }
}

TEST_F(ServerLimitsTest, ANewcomerPastTheCapClosesTheAnswerStalledLongestBeforeYoungerIdleOnes) {
  LoopbackServerOptions options;
  options.maxConnections = 3;
  start(options);
  RawClient idleFirst(server_->port());
  EXPECT_EQ(idleFirst.get("/echo").body, "now /echo\n");
  // Takes the head of its answer and then nothing: the server is stalled writing from here.
  RawClient stalled(server_->port(), kSmallReceiveBuffer);
  stalled.send(request("/big"));
  EXPECT_EQ(stalled.readRaw(12), "HTTP/1.1 200");
  stalled.send(request("/echo"));  // left unread: the server's close resets the connection
  // The server's last write to it may still follow while the loopback traffic settles (late
  // on a loaded machine); the connection that goes idle next must be clearly younger.
  std::this_thread::sleep_for(500ms);
  RawClient idleLater(server_->port());
  EXPECT_EQ(idleLater.get("/echo").body, "now /echo\n");

  // The oldest goes first: the connection idle since before the stall.
  RawClient first(server_->port());
  EXPECT_EQ(first.get("/x").body, "now /x\n");
  EXPECT_TRUE(idleFirst.closedByServer());
  // Then the stalled answer, older than the connection that went idle after it.
  RawClient second(server_->port());
  EXPECT_EQ(second.get("/y").body, "now /y\n");
  EXPECT_TRUE(stalled.endedWithin(10s));
  EXPECT_EQ(idleLater.get("/echo").body, "now /echo\n");
  EXPECT_EQ(first.get("/x").body, "now /x\n");
}

TEST_F(ServerLimitsTest, ConnectionsWaitingForAnAnswerAreNeverClosedForANewcomer) {
  LoopbackServerOptions options;
  options.maxConnections = 4;
  start(options);
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(std::make_unique<RawClient>(server_->port()));
    waiting.back()->send(request("/later"));
  }
  ASSERT_TRUE(waitForLater(4));
  RawClient newcomer(server_->port());
  newcomer.send(request("/x"));
  EXPECT_TRUE(newcomer.closedByServer());
  answerLater();
  for (auto& client : waiting) EXPECT_EQ(client->read().status, 200);
}

TEST_F(ServerLimitsTest, AnswersThatComeLaterHoldNoWorker) {
  start(LoopbackServerOptions{});
  // More waiting requests than the server ever has workers.
  constexpr int kWaiting = 100;
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<RawClient>(server_->port()));
    waiting.back()->send(request("/later?" + std::to_string(i)));
  }
  ASSERT_TRUE(waitForLater(kWaiting));
  RawClient fast(server_->port());
  EXPECT_EQ(fast.get("/now").body, "now /now\n");
  // A pipelined request behind a waiting one is answered after it, in order.
  RawClient pipelined(server_->port());
  pipelined.send(request("/later?last") + request("/after"));
  ASSERT_TRUE(waitForLater(kWaiting + 1));
  answerLater();
  for (int i = 0; i < kWaiting; ++i) {
    EXPECT_EQ(waiting[i]->read().body, "later " + std::to_string(i) + "\n");
  }
  EXPECT_EQ(pipelined.read().body, "later last\n");
  EXPECT_EQ(pipelined.read().body, "now /after\n");
  // A handler that never answers still gets its request answered.
  RawClient dropped(server_->port());
  auto answer = dropped.get("/dropped");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "internal server error\n");
}

TEST_F(ServerLimitsTest, StopWaitsBrieflyForAnswersStillOwed) {
  start(LoopbackServerOptions{});
  RawClient client(server_->port());
  client.send(request("/later?0"));
  ASSERT_TRUE(waitForLater(1));
  std::thread answering([this] {
    std::this_thread::sleep_for(100ms);
    answerLater();
  });
  server_->stop();
  answering.join();
  EXPECT_EQ(client.read().body, "later 0\n");
  // An answer arriving after the server stopped goes nowhere and harms nothing.
  EXPECT_TRUE(client.closedByServer());
}

}  // namespace
}  // namespace lumaro
