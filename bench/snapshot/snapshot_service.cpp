#include "snapshot_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "loopback_listener.h"
#include "processes.h"
#include "snapshot_body.h"

namespace bench {

namespace {

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool answer(int fd, int status, std::string_view type, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                     "\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return sendAll(fd, head) && sendAll(fd, body);
}

// The path of the next request on the connection (its head consumed from `input`); false once
// the client has closed it.
bool nextRequestPath(int fd, std::string& input, std::string& path) {
  size_t end = input.find("\r\n\r\n");
  for (char chunk[4096]; end == std::string::npos; end = input.find("\r\n\r\n")) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    input.append(chunk, static_cast<size_t>(got));
  }
  // "GET <path> HTTP/1.1"
  const size_t start = input.find(' ') + 1;
  path = input.substr(start, input.find(' ', start) - start);
  input.erase(0, end + 4);
  return true;
}

bool answerRequest(int fd, const std::string& path, const GeneratedSnapshot& snapshot) {
  if (path.ends_with("/runtime")) return answer(fd, 200, "application/json", snapshot.body);
  if (size_t media = path.rfind("/media/"); media != std::string::npos) {
    if (auto found = snapshot.media.find(path.substr(media + 7)); found != snapshot.media.end())
      return answer(fd, 200, "application/octet-stream", found->second);
  }
  return answer(fd, 404, "text/plain", "404 page not found");
}

// Answers the requests of one connection until the client closes it.
void serveConnection(int fd, const GeneratedSnapshot& snapshot) {
  std::string input, path;
  while (nextRequestPath(fd, input, path) && answerRequest(fd, path, snapshot)) {
  }
  ::close(fd);
}

[[noreturn]] void runChild(int64_t sessionId, size_t maxAnswerBytes, bool dense, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const GeneratedSnapshot snapshot = generateSnapshot(sessionId, maxAnswerBytes, dense);
  uint16_t port = 0;
  int listener = listenOnLoopback(port);
  if (listener < 0) ::_exit(1);
  const std::string line = std::to_string(port) + " " + std::to_string(snapshot.body.size()) + " " +
                           std::to_string(snapshot.media.size()) + " " +
                           std::to_string(snapshot.messages) + "\n";
  if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
  ::close(report);
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread([fd, &snapshot] { serveConnection(fd, snapshot); }).detach();
  }
}

}  // namespace

SnapshotService::SnapshotService(int64_t sessionId, size_t maxAnswerBytes, bool dense) {
  int report[2];
  if (::pipe(report) != 0) fail("cannot make a pipe");
  child_ = ::fork();
  if (child_ < 0) fail("cannot fork the snapshot service");
  if (child_ == 0) {
    ::close(report[0]);
    runChild(sessionId, maxAnswerBytes, dense, report[1]);
  }
  ::close(report[1]);
  std::string line;
  char c;
  while (::read(report[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(report[0]);
  snapshot_.sessionId = sessionId;
  snapshot_.contentHash = snapshotContentHash(sessionId);
  if (std::sscanf(line.c_str(), "%u %zu %zu %zu", &port_, &snapshot_.answerBytes, &snapshot_.assets,
                  &snapshot_.messages) != 4)
    fail("the snapshot service did not start");
}

SnapshotService::~SnapshotService() {
  ::kill(child_, SIGKILL);
  int status = 0;
  ::waitpid(child_, &status, 0);
}

}  // namespace bench
