/*
 * Runs HttpClient against a fake server in the same process. A test sets up routes, calls get()
 * with a cancellation token, then drains the body stream. Failures can surface in two places:
 * before the headers are in, get() itself returns the error; after that, the error comes from a
 * read of the body. The stalling routes let a test hold a request at either point while a timeout
 * or a cancel takes effect.
 */
#include "http_client.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "fake_remote_service.h"
#include "media_fixtures.h"

namespace lumaro {
namespace {

using namespace std::chrono_literals;
using testing::FakeRemoteService;
using testing::FakeReply;

// Reads until a read returns 0, the regular end. On a failure it returns what had arrived so far
// and writes the message to `error` if given; on success `error` is left untouched, so callers
// pass an empty string and check that it stayed empty.
std::string readAll(ByteStream& body, std::string* error = nullptr) {
  std::string out;
  char buffer[10'000];
  for (;;) {
    Result<size_t> got = body.read(buffer, sizeof buffer);
    if (!got) {
      if (error) *error = got.error();
      return out;
    }
    if (*got == 0) return out;
    out.append(buffer, *got);
  }
}

// Sixty seconds is far beyond the other limits used here, so this token's deadline does not end a
// request first.
CancellationTokenPtr longToken() { return CancellationToken::withTimeout(60s, "request"); }

TEST(HttpClientTest, ReturnsAnyStatusWithItsBodyAndSendsTheHeaders) {
  FakeRemoteService remote;
  // Three million bytes need at least 300 rounds of readAll's 10,000-byte buffer, so the body
  // cannot come from one read.
  const std::string big = testing::patternBytes(3'000'000, 7);
  remote.route("/ok", FakeReply{.status = 200, .body = big});
  remote.route("/gone", FakeReply{.status = 500, .body = "broken"});
  remote.route("/empty", FakeReply{.status = 204});
  HttpClient client;
  struct Case {
    const char* path;
    int status;
    std::string body;
  } cases[] = {{"/ok", 200, big},
               {"/gone", 500, "broken"},
               {"/empty", 204, ""},
               {"/nothing", 404, "not found\n"}};
  // An error status is still a successful get(): 500 and 404 arrive with their bodies. "/nothing"
  // has no route, and the fake answers it with its own 404 text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto response =
        client.get(remote.baseUrl() + c.path, {{"Authorization", "Bearer abc"}}, longToken());
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ((*response)->status(), c.status);
    std::string error;
    EXPECT_EQ(readAll(**response, &error), c.body);
    EXPECT_EQ(error, "");
  }
  for (const auto& request : remote.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.authorization, "Bearer abc");
  }
  // The loop above would also pass on an empty list; the count shows that all four requests, the
  // unrouted one included, were recorded.
  EXPECT_EQ(remote.requests().size(), 4u);
}

TEST(HttpClientTest, RefusesRedirects) {
  FakeRemoteService remote;
  remote.route("/moved",
               FakeReply{.status = 302, .headers = {{"Location", remote.baseUrl() + "/ok"}}});
  remote.route("/ok", FakeReply{.body = "fine"});
  HttpClient client;
  auto response = client.get(remote.baseUrl() + "/moved", {}, longToken());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "resource redirects are not allowed");
  // The target is a working route, so a count of zero proves that the client did not follow the
  // redirect.
  EXPECT_EQ(remote.requestCount("/ok"), 0u);
}

TEST(HttpClientTest, ReportsTransportFailuresReadably) {
  uint16_t closedPort;
  {
    FakeRemoteService closed;
    // The server is destroyed at the end of this block, which leaves a port number with no
    // listener behind it.
    closedPort = closed.port();
  }
  HttpClient client;
  auto refused =
      client.get("http://127.0.0.1:" + std::to_string(closedPort) + "/x", {}, longToken());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "connection to 127.0.0.1:" + std::to_string(closedPort) +
                                 " failed: connection refused");

  FakeRemoteService remote;
  // The server announces 200,000 bytes but drops the connection after 50,000. The headers are
  // complete by then, so get() succeeds and the loss shows up only while reading.
  remote.route("/cut", FakeReply{.body = std::string(200'000, 'a'), .dropAfter = 50'000});
  auto cut = client.get(remote.baseUrl() + "/cut", {}, longToken());
  ASSERT_TRUE(cut) << cut.error();
  std::string error;
  std::string received = readAll(**cut, &error);
  EXPECT_EQ(error, "connection closed before the end of the body");
  EXPECT_LE(received.size(), 50'000u);
}

TEST(HttpClientTest, ReadsAnAnnouncedLengthOnlyAndACloseDelimitedBodyToItsEnd) {
  FakeRemoteService remote;
  // The body has 15 bytes but the header says 10, so reading must stop after "0123456789" and
  // leave "extra" out.
  remote.route("/longer", FakeReply{.body = "0123456789extra", .contentLength = 10});
  remote.route("/open", FakeReply{.body = std::string(100'000, 'z'), .closeDelimited = true});
  HttpClient client;
  auto longer = client.get(remote.baseUrl() + "/longer", {}, longToken());
  ASSERT_TRUE(longer);
  EXPECT_EQ(readAll(**longer), "0123456789");
  auto open = client.get(remote.baseUrl() + "/open", {}, longToken());
  ASSERT_TRUE(open);
  EXPECT_EQ(readAll(**open), std::string(100'000, 'z'));
}

TEST(HttpClientTest, TimesOutAStalledRequest) {
  FakeRemoteService remote;
  remote.route("/stall", FakeReply{.body = std::string(1000, 'a'), .stallAfter = 10});
  // Long enough for the headers to arrive on a loaded machine; the body then stalls.
  HttpClient client(HttpClientOptions{.timeout = 1000ms});
  // The headers do arrive, so the client's timeout has to cover the body as well. Its message
  // names the host and port, unlike the one a token gives.
  auto response = client.get(remote.baseUrl() + "/stall", {}, longToken());
  ASSERT_TRUE(response) << response.error();
  std::string error;
  readAll(**response, &error);
  EXPECT_EQ(error, "request to 127.0.0.1:" + std::to_string(remote.port()) + " timed out");
}

TEST(HttpClientTest, CancellationInterruptsAStalledBodyAndAWaitForHeaders) {
  FakeRemoteService remote;
  remote.route("/body", FakeReply{.body = std::string(1000, 'a'), .stallAfter = 10});
  remote.route("/silent", FakeReply{.stallBeforeHeaders = true});
  HttpClient client;

  auto bodyToken = CancellationToken::withTimeout(60s, "request");
  auto response = client.get(remote.baseUrl() + "/body", {}, bodyToken);
  ASSERT_TRUE(response) << response.error();
  // Cancelling before the server has stalled could hit an earlier phase of the request, so the
  // test waits for the stall first.
  ASSERT_TRUE(remote.waitForStalls(1, 10s));
  auto reading = std::async(std::launch::async, [&] {
    std::string error;
    readAll(**response, &error);
    return error;
  });
  std::this_thread::sleep_for(50ms);  // let the reader block in its poll
  bodyToken->cancel();
  // The wait is shorter than the token's 60 s, so a deadline running out cannot be mistaken for a
  // prompt cancel.
  ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(reading.get(), "request cancelled");

  auto headersToken = CancellationToken::withTimeout(60s, "request");
  auto waiting = std::async(std::launch::async, [&] {
    auto silent = client.get(remote.baseUrl() + "/silent", {}, headersToken);
    return silent ? std::string("answered") : silent.error();
  });
  // The stall on "/body" was the first, so a count of two means that "/silent" now holds its
  // request without having sent headers.
  ASSERT_TRUE(remote.waitForStalls(2, 10s));
  headersToken->cancel();
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "request cancelled");
}

TEST(HttpClientTest, SendsNothingForADoneTokenAndReportsAPassedDeadline) {
  FakeRemoteService remote;
  remote.route("/ok", FakeReply{.body = "fine"});
  remote.route("/stall", FakeReply{.body = std::string(1000, 'a'), .stallAfter = 1});
  HttpClient client;

  auto cancelled = CancellationToken::withTimeout(60s, "request");
  cancelled->cancel();
  auto refused = client.get(remote.baseUrl() + "/ok", {}, cancelled);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "request cancelled");
  // A finished token must stop the request before it reaches the server, not merely discard the
  // answer.
  EXPECT_EQ(remote.requestCount("/ok"), 0u);

  // Here the token's deadline ends the read, so the message is the token's own and not the
  // client's "timed out".
  auto shortLived = CancellationToken::withTimeout(1000ms, "request");
  auto response = client.get(remote.baseUrl() + "/stall", {}, shortLived);
  ASSERT_TRUE(response) << response.error();
  std::string error;
  readAll(**response, &error);
  EXPECT_EQ(error, "request deadline exceeded");
}

TEST(HttpClientTest, ServesSeveralThreadsAtOnce) {
  FakeRemoteService remote;
  for (int i = 0; i < 4; ++i) {
    remote.route("/f" + std::to_string(i), FakeReply{.body = testing::patternBytes(400'000, i)});
  }
  HttpClient client;
  std::vector<std::future<bool>> runs;
  for (int i = 0; i < 4; ++i) {
    // `i` is copied because the loop changes it while the threads run. The client and server are
    // shared by reference; that sharing is what the test exercises.
    runs.push_back(std::async(std::launch::async, [&, i] {
      for (int round = 0; round < 5; ++round) {
        auto response = client.get(remote.baseUrl() + "/f" + std::to_string(i), {}, longToken());
        // A thread compares with the pattern for its own path, so bytes belonging to another
        // thread's answer would show up as a mismatch.
        if (!response || readAll(**response) != testing::patternBytes(400'000, i)) return false;
      }
      return true;
    }));
  }
  for (auto& run : runs) EXPECT_TRUE(run.get());
}

}  // namespace
}  // namespace lumaro
