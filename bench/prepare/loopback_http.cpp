/*
 * Runs a small HTTP server in a forked child and supplies the socket and request helpers for its
 * handlers. The constructor blocks on a pipe until the child has run setUp, opened its listener
 * and written its port, so baseUrl() works as soon as construction ends. The child then accepts
 * connections in an endless loop, each on a detached thread, until the destructor or the parent's
 * death kills it.
 */
#include "loopback_http.h"

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "processes.h"

namespace bench {

sockaddr_in loopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int listenOnLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopbackAddress();
  socklen_t length = sizeof address;
  // getsockname overwrites the address with the port the kernel chose, which is why the port is
  // read from it afterwards.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Bytes received past one head stay in `input` for the next call, so the caller must keep the same
// string for the whole connection. Bodies are not skipped, which suits GET requests.
bool nextRequestPath(int fd, std::string& input, std::string& path) {
  size_t end = input.find("\r\n\r\n");
  for (char chunk[4096]; end == std::string::npos; end = input.find("\r\n\r\n")) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    input.append(chunk, static_cast<size_t>(got));
  }
  // "GET <path> HTTP/1.1"
  const size_t start = input.find(' ') + 1;
  // For "GET /a HTTP/1.1", start is 4 and the next space is at 6, giving "/a".
  path = input.substr(start, input.find(' ', start) - start);
  input.erase(0, end + 4);
  return true;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return; a SIGPIPE would end the whole server.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

std::string answerHead(int status, std::string_view type, size_t length) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
         "\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

namespace {

// The death signal follows the thread that forked, so that thread must outlive the server's use. A
// failure ends in _exit before the port is reported, which the parent sees as an empty line.
[[noreturn]] void runChild(const std::function<std::string()>& setUp,
                           const std::function<void(int)>& serve, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string extra = setUp();
  uint16_t port = 0;
  int listener = listenOnLoopback(port);
  if (listener < 0) ::_exit(1);
  const std::string line = std::to_string(port) + " " + extra + "\n";
  if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
  ::close(report);
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // `serve` can be captured by reference because this function never returns; fd is copied as it
    // changes with each connection.
    std::thread([fd, &serve] { serve(fd); }).detach();
  }
}

}  // namespace

ForkedServer::ForkedServer(const std::function<std::string()>& setUp,
                           const std::function<void(int)>& serve) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) fail("cannot make a pipe");
  child_ = ::fork();
  if (child_ < 0) fail("cannot fork a server");
  if (child_ == 0) {
    ::close(report[0]);
    runChild(setUp, serve, report[1]);
  }
  ::close(report[1]);
  // The parent's write end is closed first, otherwise a child that died early would never produce
  // the end of file that stops this loop.
  char c;
  while (::read(report[0], &c, 1) == 1 && c != '\n') report_ += c;
  ::close(report[0]);
  int consumed = 0;
  // "40123 ready" sets the port to 40123 and consumed to 6, leaving "ready" as the report. %n does
  // not count towards the result, so success is 1.
  if (std::sscanf(report_.c_str(), "%u %n", &port_, &consumed) != 1 || port_ == 0)
    fail("a forked server did not start");
  report_.erase(0, static_cast<size_t>(consumed));
}

ForkedServer::~ForkedServer() {
  ::kill(child_, SIGKILL);
  int status = 0;
  ::waitpid(child_, &status, 0);
}

}  // namespace bench
