/*
 * Builds requests and reads responses in memory, and speaks HTTP/1.1 over a loopback socket. The
 * client's reading methods share buffer_: fill() appends whatever one recv yields, and read() and
 * readRaw() take their part from the front, so surplus bytes wait for the next call. endedWithin()
 * looks only at the socket and leaves both its data and the buffer alone. Check connected() first,
 * since the constructor reports failure only through it.
 */
#include "serving_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace lumaro::testing {

HttpRequest makeRequest(std::string method, std::string path, HeaderList headers) {
  HttpRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.headers = std::move(headers);
  return request;
}

std::string bodyOf(const HttpResponse& response) {
  // A failed read throws, so a test can't mistake it for an empty body.
  std::optional<std::string> body = readWholeBody(response);
  if (!body) throw std::runtime_error("body read failed");
  return std::move(*body);
}

std::string headerOf(const HttpResponse& response, std::string_view name) {
  const std::string* value = findHeader(response.headers, name);
  return value ? *value : std::string();
}

std::string WireResponse::header(std::string_view name) const {
  const std::string* value = findHeader(headers, name);
  return value ? *value : std::string();
}

RawClient::RawClient(uint16_t port, int receiveBuffer) : port_(port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return;
  // Set before connect, because TCP settles its window scaling during the handshake.
  if (receiveBuffer > 0) {
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  timeval timeout{10, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  // Stored only once connected, so connected() stays false after any earlier return.
  socket_ = std::move(fd);
}

void RawClient::send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would kill the
    // test process.
    ssize_t n = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

bool RawClient::fill() {
  char chunk[16384];
  while (true) {
    ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // A receive time-out or a reset gives false too, just like the end of the stream.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

WireResponse RawClient::read(bool headRequest) {
  WireResponse response;
  size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return response;
  }
  // Keeps the last header's line end, so the loop below finds one for every line. With "HTTP/1.1
  // 200 OK\r\nA: b\r\n\r\n", end is 21 and head 23 long; the loop starts at 17 and stops at 23.
  std::string head = buffer_.substr(0, end + 2);
  buffer_.erase(0, end + 4);
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  if (statusLine.rfind("HTTP/1.1 ", 0) != 0 || statusLine.size() < 12) return response;
  int status = std::stoi(statusLine.substr(9, 3));
  for (size_t at = lineEnd + 2; at < head.size();) {
    size_t next = head.find("\r\n", at);
    std::string line = head.substr(at, next - at);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    response.headers.emplace_back(line.substr(0, colon), value);
    at = next + 2;
  }
  std::string length = response.header("Content-Length");
  // Without a Content-Length the body stays empty, and bytes after the head remain in buffer_.
  if (!headRequest && !length.empty()) {
    size_t want = std::stoull(length);
    while (buffer_.size() < want) {
      if (!fill()) return response;  // status 0: the body was cut short
    }
    response.body = buffer_.substr(0, want);
    buffer_.erase(0, want);
  }
  // Set last, so each early return leaves status 0.
  response.status = status;
  return response;
}

WireResponse RawClient::get(const std::string& target, const std::string& extraHeaders) {
  // Each line in extraHeaders must end in "\r\n", as only the closing blank line is added here.
  send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
       extraHeaders + "\r\n");
  return read();
}

bool RawClient::closedByServer() {
  if (!buffer_.empty()) return false;
  char byte;
  ssize_t n;
  do {
    n = ::recv(socket_.get(), &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    // Put back so that a later read() still sees it.
    buffer_.push_back(byte);
    return false;
  }
  return n == 0 || errno == ECONNRESET;  // a read time-out is not a close
}

bool RawClient::endedWithin(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Recomputed each round, so an interrupted poll doesn't extend the limit. A remainder under 1
    // ms truncates to 0 and ends the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // POLLIN is left out, so unread data doesn't wake the poll.
    pollfd entry{socket_.get(), POLLRDHUP, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) return (entry.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
  }
}

std::string RawClient::readRaw(size_t count) {
  while (buffer_.size() < count && fill()) {
  }
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, bytes.size());
  return bytes;
}

}  // namespace lumaro::testing
