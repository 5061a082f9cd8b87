// Helpers for the serving tests: requests and response bodies in memory, and a raw HTTP/1.1
// client over a loopback socket that sends exactly the bytes a test gives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "http_types.h"
#include "unique_fd.h"

namespace lumaro::testing {

HttpRequest makeRequest(std::string method, std::string path, HeaderList headers = {});
// The whole body, read through BodyReader as a transport would.
std::string bodyOf(const HttpResponse& response);
// The header's value, or "" when absent.
std::string headerOf(const HttpResponse& response, std::string_view name);

struct WireResponse {
  int status = 0;
  HeaderList headers;
  std::string body;
  std::string header(std::string_view name) const;
};

class RawClient {
 public:
  // Connects to 127.0.0.1:port; reads time out after 10 s so a fault never hangs a test.
  explicit RawClient(uint16_t port, int receiveBuffer = 0);
  bool connected() const { return socket_.valid(); }
  void send(const std::string& bytes);
  // Reads one response; status 0 when the connection ended first. A HEAD answer has no body.
  WireResponse read(bool headRequest = false);
  // Sends a GET with the Host header the server expects and reads the answer.
  WireResponse get(const std::string& target, const std::string& extraHeaders = "");
  // True when the server has closed the connection (reads end without data).
  bool closedByServer();
  // Waits up to `limit` for the server to end the connection, reading nothing of what it
  // sent: a reset, or the end of its stream once all before it was read (a server that
  // closes with a request of ours unread resets the connection).
  bool endedWithin(std::chrono::milliseconds limit);
  // Reads exactly `count` raw bytes (for interim answers); shorter when the connection ends.
  std::string readRaw(size_t count);

 private:
  bool fill();  // reads more bytes into buffer_; false at the end of the stream
  uint16_t port_;
  UniqueFd socket_;
  std::string buffer_;
};

}  // namespace lumaro::testing
