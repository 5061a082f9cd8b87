// Loopback HTTP for the benchmarks' own small servers: the address, a listening socket on
// 127.0.0.1 at a free port, the paths of the requests on a connection and the answers' bytes.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

// 127.0.0.1 at `port` (0: any free port, for bind).
sockaddr_in loopbackAddress(uint16_t port = 0);

// The socket (close-on-exec, a backlog of 16) and its port in `port`; -1 on failure.
int listenOnLoopback(uint16_t& port);

// The path of the next request on the connection (its head consumed from `input`); false once
// the client has closed it.
bool nextRequestPath(int fd, std::string& input, std::string& path);

// Sends all of `data`; false when the connection fails.
bool sendAll(int fd, std::string_view data);
// The head of an answer of `length` bytes of `type`.
std::string answerHead(int status, std::string_view type, size_t length);

// A server in a child process, so that nothing it holds counts in this process's memory; the
// child dies with this process. Fork it before this process starts any thread.
class ForkedServer {
 public:
  // In the child: `setUp` runs first and returns a line for report(); then each connection is
  // served by `serve` on a thread of its own (`serve` closes it).
  ForkedServer(const std::function<std::string()>& setUp, const std::function<void(int)>& serve);
  ~ForkedServer();  // stops the child and waits for it
  ForkedServer(const ForkedServer&) = delete;
  ForkedServer& operator=(const ForkedServer&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& report() const { return report_; }

 private:
  pid_t child_ = -1;
  unsigned port_ = 0;
  std::string report_;
};

}  // namespace bench
