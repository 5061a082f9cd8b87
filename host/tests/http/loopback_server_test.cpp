/*
 * Runs a real server on a port the system picks and checks it from the client side, mostly by
 * writing request bytes to a socket and comparing what comes back. The fixture starts the server
 * before its tests, and its handler serves files, echoes the request or falls through to a
 * function that a test can replace. The handler runs on the server's threads while the test acts
 * as client, so files and the replaced function must be in place before the request that uses them
 * is sent. The last two tests start servers of their own, as they need a second server or special
 * options.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "byte_ranges.h"
#include "serving_support.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

using ::testing::HasSubstr;
using testing::RawClient;
using testing::WireResponse;

// The sequence of mt19937 is fixed by the standard, so a seed gives the same bytes on every run.
// Content without a pattern makes a shifted or repeated block show up as a difference.
std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string data(size, '\0');
  for (auto& byte : data) byte = static_cast<char>(generator());
  return data;
}

// A server whose handler serves files of a temporary folder ("/files/<name>") with ranges,
// echoes requests ("/echo"), and answers everything else by a per-test function.
class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server =
        LoopbackServer::start(0, [this](const HttpRequest& request) { return handle(request); });
    // A fatal failure leaves SetUp here, before the value is taken from a failed result, and the
    // test body is then not run.
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server).value();
    // The port asked for was 0, so this must be the one the system chose: clients connect to it
    // and Host headers name it.
    ASSERT_NE(server_->port(), 0);
  }

  // Can run on several connections at once and reads dir_ and other_ without a lock. That holds as
  // long as a test changes neither while its requests are under way.
  HttpResponse handle(const HttpRequest& request) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefix has
    // 7 characters: "/files/sound.wav" leaves "sound.wav".
    if (request.path.rfind("/files/", 0) == 0) {
      std::string path = dir_.file(request.path.substr(7));
      UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.valid()) return HttpResponse::text(404, "404 page not found");
      ServedContent content;
      content.contentType = "application/octet-stream";
      // The offset returned by seeking to the end is the file's size. It also leaves the
      // descriptor positioned at the end, so the content has to be read by explicit offset.
      content.size = ::lseek(fd.get(), 0, SEEK_END);
      // The content outlives this call, so it shares ownership of the descriptor; a local one
      // would be closed on return. The move empties fd, so the size has to be taken first.
      content.file = std::make_shared<const UniqueFd>(std::move(fd));
      return serveContent(request, content);
    }
    if (request.path == "/echo") {
      // The question mark and brackets are written even around nothing, so a plain GET gives "GET
      // /echo ? []". The tests expect a final newline that is not part of the text built here.
      std::string text =
          request.method + " " + request.path + " ?" + request.query + " [" + request.body + "]";
      // A null pointer means the header is absent. The lookup uses lower case although the client
      // sends "X-Tag".
      if (const std::string* tag = request.header("x-tag")) text += " tag=" + *tag;
      return HttpResponse::text(200, text);
    }
    return other_(request);
  }

  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  // A request sent as raw bytes on a connection of its own, and the answer it must get: with
  // any status but 200, `body` as plain text, after which the server closes the connection.
  struct RawCase {
    std::string request;
    int status;
    const char* body;
  };
  // Each case gets a new connection because a refusal ends the one it came on. A failed ASSERT
  // returns only from this helper, so the caller's loop goes on with its next case.
  void expectAnswer(const RawCase& c) {
    RawClient client(server_->port());
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    WireResponse response = client.read();
    EXPECT_EQ(response.status, c.status);
    // An accepted HTTP/1.1 request leaves its connection open, so the checks for closing below
    // would fail for it.
    if (c.status == 200) return;
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
  }

  testing::TempDir dir_;
  std::function<HttpResponse(const HttpRequest&)> other_ = [](const HttpRequest&) {
    return HttpResponse::text(404, "404 page not found");
  };
  // Declared last and so destroyed first: the handler reaches dir_ and other_ through the captured
  // fixture, and both must outlive the server.
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(LoopbackServerTest, AcceptsOnlyItsOwnLoopbackHostHeader) {
  const std::string port = std::to_string(server_->port());
  // A valid port that is sure to differ: 8080 gives 8081, and 65535 gives 1 because 65536 is no
  // port.
  const std::string otherPort = std::to_string(server_->port() == 65535 ? 1 : server_->port() + 1);
  // Each host line brings its own line end and the last "\r\n" is the blank line that ends the
  // head. An empty argument therefore makes a complete request without a Host.
  auto withHost = [](const std::string& hostLines) {
    return "GET /echo HTTP/1.1\r\n" + hostLines + "\r\n";
  };
  // A single Host that names something else gets 421, while a missing or repeated one gets 400,
  // even when the first of the two is right. Names match in any letter case.
  for (const RawCase& c : {
           RawCase{withHost("Host: 127.0.0.1:" + port + "\r\n"), 200, ""},
           RawCase{withHost("Host: localhost:" + port + "\r\n"), 200, ""},
           RawCase{withHost("host: LocalHost:" + port + "\r\n"), 200, ""},
           RawCase{withHost("Host: 127.0.0.1\r\n"), 421, "misdirected request\n"},
           RawCase{withHost("Host: localhost\r\n"), 421, "misdirected request\n"},
           RawCase{withHost("Host: 127.0.0.1:" + otherPort + "\r\n"), 421, "misdirected request\n"},
           RawCase{withHost("Host: attacker.example:" + port + "\r\n"), 421,
                   "misdirected request\n"},
           RawCase{withHost("Host: 127.0.0.2:" + port + "\r\n"), 421, "misdirected request\n"},
           RawCase{withHost("Host: [::1]:" + port + "\r\n"), 421, "misdirected request\n"},
           RawCase{withHost(""), 400, "missing host header\n"},
           RawCase{withHost("Host: 127.0.0.1:" + port + "\r\nHost: evil:" + port + "\r\n"), 400,
                   "invalid host header\n"},
       }) {
    SCOPED_TRACE(c.request);
    expectAnswer(c);
  }
}

TEST_F(LoopbackServerTest, KeepsConnectionsAliveAndPassesRequestsThrough) {
  RawClient client(server_->port());
  const std::string host = "Host: " + hostHeader() + "\r\n";
  // The path reaches the handler decoded (%68 is "h", giving "/echo"), while the query keeps its
  // "%20" as sent. The body is exactly 11 bytes; a smaller Content-Length would leave its tail to
  // be read as the next request.
  client.send("POST /ec%68o?a=1&b=%20 HTTP/1.1\r\n" + host +
              "X-Tag: first\r\nContent-Length: 11\r\n\r\n{\"args\":[]}");
  WireResponse first = client.read();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "POST /echo ?a=1&b=%20 [{\"args\":[]}] tag=first\n");
  // An absent header reads as an empty string. HTTP/1.1 keeps connections open by default, so the
  // server has nothing to announce.
  EXPECT_EQ(first.header("Connection"), "");
  EXPECT_FALSE(first.header("Date").empty());

  // Two pipelined requests in one write, then a chunked body: all on the same connection.
  client.send("GET /echo?n=2 HTTP/1.1\r\n" + host + "\r\nGET /echo?n=3 HTTP/1.1\r\n" + host +
              "\r\n");
  // Answers must come in the order of the requests, and the value of n tells them apart.
  EXPECT_EQ(client.read().body, "GET /echo ?n=2 []\n");
  EXPECT_EQ(client.read().body, "GET /echo ?n=3 []\n");
  // Chunks of 3 and 2 bytes join into the 5-byte body "abcde"; the chunk of size 0 ends it.
  client.send("PUT /echo HTTP/1.1\r\n" + host +
              "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  EXPECT_EQ(client.read().body, "PUT /echo ? [abcde]\n");

  // A request sent a few bytes at a time.
  const std::string slow = "GET /echo?slow HTTP/1.1\r\n" + host + "\r\n";
  // Pieces of five bytes cut through header names and line ends, so the server has to keep partial
  // input between reads. The pause makes it likely that pieces arrive separately.
  for (size_t at = 0; at < slow.size(); at += 5) {
    client.send(slow.substr(at, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(client.read().body, "GET /echo ?slow []\n");

  client.send("GET /echo HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  WireResponse last = client.read();
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(last.header("Connection"), "close");
  EXPECT_TRUE(client.closedByServer());
}

// HTTP/1.0 closes by default, so keeping the connection has to be requested and confirmed. The
// second request omits the header on the same connection, which shows that the choice holds for
// one request only.
TEST_F(LoopbackServerTest, Http10ClosesUnlessAskedToKeepAlive) {
  RawClient client(server_->port());
  client.send("GET /echo HTTP/1.0\r\nHost: " + hostHeader() + "\r\nConnection: keep-alive\r\n\r\n");
  WireResponse kept = client.read();
  EXPECT_EQ(kept.status, 200);
  EXPECT_EQ(kept.header("Connection"), "keep-alive");
  client.send("GET /echo HTTP/1.0\r\nHost: " + hostHeader() + "\r\n\r\n");
  EXPECT_EQ(client.read().header("Connection"), "close");
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(LoopbackServerTest, ServesFilesWholeAndByRangeAndHeadWithoutBody) {
  const std::string data = randomBytes(size_t{64} * 1024, 1);
  testing::writeFile(dir_.file("sound.wav"), data);
  RawClient client(server_->port());

  WireResponse whole = client.get("/files/sound.wav");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("Content-Length"), "65536");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  // Comparing inside EXPECT_TRUE keeps a failure from printing 64 KiB of binary data; EXPECT_EQ
  // would dump both strings.
  EXPECT_TRUE(whole.body == data);

  // Both ends of a range are inclusive, so 0-99 is 100 bytes.
  WireResponse range = client.get("/files/sound.wav", "Range: bytes=0-99\r\n");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.header("Content-Range"), "bytes 0-99/65536");
  EXPECT_EQ(range.header("Content-Length"), "100");
  EXPECT_TRUE(range.body == data.substr(0, 100));

  // "-5" asks for the last five bytes: 65536 - 5 = 65531, up to 65535. With two ranges the answer
  // is multipart, each part having its own Content-Range and ending where the next boundary line
  // starts.
  WireResponse parts = client.get("/files/sound.wav", "Range: bytes=10-19,-5\r\n");
  EXPECT_EQ(parts.status, 206);
  EXPECT_THAT(parts.body, HasSubstr("Content-Range: bytes 65531-65535/65536\r\n\r\n" +
                                    data.substr(65531) + "\r\n--"));

  client.send("HEAD /files/sound.wav HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
  // The answer to HEAD states the length of a body that is not sent. Without this flag the client
  // would wait for 65536 bytes.
  WireResponse head = client.read(/*headRequest=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "65536");
  // Nothing of a body followed: the next answer on the connection parses cleanly.
  WireResponse after = client.get("/echo");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "GET /echo ? []\n");
}

// 24 MiB (25165824 bytes) is far more than the socket buffers here hold, so the server has to wait
// for the reader and resume at the right offset.
TEST_F(LoopbackServerTest, StreamsALargeFileToASlowReader) {
  const std::string data = randomBytes(size_t{24} * 1024 * 1024, 2);
  testing::writeFile(dir_.file("large.bin"), data);
  RawClient client(server_->port(), /*receiveBuffer=*/16 * 1024);
  client.send("GET /files/large.bin HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
  // Read the head, stall so the server's socket fills, then drain in small pieces.
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) head += client.readRaw(1);
  // The head was read byte by byte, so no byte of the body has been consumed yet.
  EXPECT_THAT(head, HasSubstr("Content-Length: 25165824\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string body;
  // Never asks for more than is still missing, so a later answer is not swallowed. An empty piece
  // ends the loop, and the size check below reports the shortfall.
  while (body.size() < data.size()) {
    std::string piece = client.readRaw(std::min(size_t{256} * 1024, data.size() - body.size()));
    if (piece.empty()) break;
    body += piece;
  }
  ASSERT_EQ(body.size(), data.size());
  EXPECT_TRUE(body == data);
  EXPECT_EQ(client.get("/echo").status, 200);  // the connection is still usable
}

// By default, writing to a reset connection raises SIGPIPE, which would end this whole process,
// since the server runs inside it.
TEST_F(LoopbackServerTest, AClientLeavingMidBodyDoesNotDisturbTheServer) {
  testing::writeFile(dir_.file("large.bin"), randomBytes(size_t{8} * 1024 * 1024, 4));
  for (int i = 0; i < 3; ++i) {
    RawClient client(server_->port(), /*receiveBuffer=*/4096);
    client.send("GET /files/large.bin HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
    // These 12 characters prove that the answer has begun before the client goes out of scope and
    // closes.
    EXPECT_EQ(client.readRaw(12), "HTTP/1.1 200");
    // Closing with unread data resets the connection while the server is still sending.
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RawClient next(server_->port());
  EXPECT_EQ(next.get("/echo").status, 200);
}

TEST_F(LoopbackServerTest, ServesManyClientsAtOnce) {
  const std::string data = randomBytes(8192, 3);
  testing::writeFile(dir_.file("small.bin"), data);
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 12; ++c) {
    // The client number is captured by value because the loop changes it while threads start.
    // Threads only count their successes, and the test thread makes the one assertion.
    clients.emplace_back([&, c] {
      RawClient client(server_->port());
      for (int i = 0; i < 40; ++i) {
        // Starts run from 0 to 11 * 40 + 39 = 479 without repeats, so an answer delivered to the
        // wrong client has the wrong bytes.
        int first = (c * 40 + i) % 8000;
        WireResponse response =
            client.get("/files/small.bin", "Range: bytes=" + std::to_string(first) + "-" +
                                               std::to_string(first + 99) + "\r\n");
        if (response.status == 206 && response.body == data.substr(first, 100)) ++good;
      }
    });
  }
  for (auto& thread : clients) thread.join();
  EXPECT_EQ(good.load(), 12 * 40);
}

TEST_F(LoopbackServerTest, SlowHandlersDoNotStallOtherConnections) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  other_ = [&](const HttpRequest&) {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a release that comes before the wait. The
    // 20-second cap lets handlers end even if the test never releases them; it is well above the 5
    // seconds allowed below, so an echo held up behind them fails the test.
    released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    return HttpResponse::text(200, "slow");
  };
  // More slow calls than the server starts workers with.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 6; ++i) {
    slow.push_back(std::make_unique<RawClient>(server_->port()));
    slow.back()->send("GET /slow HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
  }
  // Gives the slow requests time to occupy their handlers before the fast one arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto started = std::chrono::steady_clock::now();
  RawClient fast(server_->port());
  EXPECT_EQ(fast.get("/echo").body, "GET /echo ? []\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  {
    // The flag changes under the mutex, so no handler can find it false and then miss the
    // notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  for (auto& client : slow) EXPECT_EQ(client->read().body, "slow\n");
}

TEST_F(LoopbackServerTest, RefusesBrokenRequestsWithPlainText) {
  const std::string host = "Host: " + hostHeader() + "\r\n";
  // The third case announces 2000000 bytes but sends none, so the refusal has to come from the
  // header alone. The last one has no Host either, yet gets the request-line error, so that line
  // is checked first.
  for (const RawCase& c : {
           RawCase{"GET /bad%zzpath HTTP/1.1\r\n" + host + "\r\n", 400, "malformed url path\n"},
           RawCase{"GET /x HTTP/3.0\r\n" + host + "\r\n", 505, "http version not supported\n"},
           RawCase{"POST /echo HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n", 413,
                   "request body too large\n"},
           RawCase{"garbage\r\n\r\n", 400, "malformed request line\n"},
       }) {
    SCOPED_TRACE(c.request);
    expectAnswer(c);
  }
}

TEST_F(LoopbackServerTest, AnswersExpectContinueBeforeTheBody) {
  RawClient client(server_->port());
  client.send("POST /echo HTTP/1.1\r\nHost: " + hostHeader() +
              "\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  // The interim answer is exactly 25 bytes, so the final one stays unread. The client holds back
  // the body until it arrives; a server waiting for the body first would leave both sides waiting.
  EXPECT_EQ(client.readRaw(25), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("ping");
  EXPECT_EQ(client.read().body, "POST /echo ? [ping]\n");
}

TEST_F(LoopbackServerTest, HandlerFaultsBecomeServerErrors) {
  other_ = [](const HttpRequest& request) -> HttpResponse {
    if (request.path == "/throw") throw std::runtime_error("boom");
    HttpResponse response = HttpResponse::text(200, "split");
    // Written out as it is, this value would become two header lines. The server has to replace
    // the whole response, not just drop the header.
    response.headers.emplace_back("X-Injected", "a\r\nSet-Cookie: b");
    return response;
  };
  RawClient client(server_->port());
  WireResponse thrown = client.get("/throw");
  // The exception must not leave the server's thread, and its text "boom" does not reach the
  // client. The connection survives, as the next request uses it.
  EXPECT_EQ(thrown.status, 500);
  EXPECT_EQ(thrown.body, "internal server error\n");
  WireResponse split = client.get("/split");
  EXPECT_EQ(split.status, 500);
  EXPECT_EQ(split.body, "invalid response header\n");
  EXPECT_EQ(split.header("Set-Cookie"), "");
}

TEST_F(LoopbackServerTest, StopClosesConnectionsAndRefusesNewOnes) {
  // A completed request makes sure the connection is accepted and idle when the server stops.
  RawClient idle(server_->port());
  EXPECT_EQ(idle.get("/echo").status, 200);
  const uint16_t port = server_->port();
  server_->stop();
  server_->stop();  // a second stop is harmless
  EXPECT_TRUE(idle.closedByServer());
  RawClient late(port);
  EXPECT_FALSE(late.connected());
}

TEST(LoopbackServerStart, ListensOnLoopbackOnlyAndReportsABusyPort) {
  auto first =
      LoopbackServer::start(0, [](const HttpRequest&) { return HttpResponse::text(200, ""); });
  ASSERT_TRUE(first.ok()) << first.error();
  // Binding the same port again fails with a readable message naming the address.
  auto second = LoopbackServer::start(
      (*first)->port(), [](const HttpRequest&) { return HttpResponse::text(200, ""); });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "bind 127.0.0.1:" + std::to_string((*first)->port()) + ": address already in use");
  // The port is taken on the loopback address only: another local address is still free.
  UniqueFd other(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons((*first)->port());
  address.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
  EXPECT_EQ(::bind(other.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

TEST(LoopbackServerAdmit, ConnectionsTheFilterTurnsDownAreClosedUnanswered) {
  std::atomic<int> asked{0};
  std::atomic<int> handled{0};
  std::atomic<bool> givenTheConnection{true};
  LoopbackServerOptions options;
  uint16_t port = 0;
  // Captures port by reference: it is still 0 when the server starts and gets its value before the
  // first client connects. The local port of an accepted socket is the server's, which shows that
  // the filter was handed the connection itself.
  options.admit = [&](int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    if (ntohs(local.sin_port) != port) givenTheConnection = false;
    return ++asked % 2 == 1;  // the first, third, ... are served
  };
  auto server = LoopbackServer::start(
      0, [&](const HttpRequest&) { return ++handled, HttpResponse::text(200, "served"); }, options);
  ASSERT_TRUE(server.ok()) << server.error();
  port = (*server)->port();

  // Initialized from left to right, so the connections are made in the order that the filter's
  // odd-even count relies on.
  RawClient first(port), second(port), third(port);
  EXPECT_EQ(first.get("/").body, "served\n");
  // Status 0 stands for no answer at all.
  EXPECT_EQ(second.get("/").status, 0) << "a turned-down connection got an answer";
  EXPECT_EQ(third.get("/").body, "served\n");
  EXPECT_EQ(first.get("/again").body, "served\n") << "asked once per connection, not per request";
  EXPECT_EQ(asked, 3);
  // Four requests were sent on three connections: two on the first, one on the third, and the one
  // on the second never reached the handler.
  EXPECT_EQ(handled, 3);
  EXPECT_TRUE(givenTheConnection);
}

}  // namespace
}  // namespace lumaro
