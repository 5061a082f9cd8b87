// A loopback server that answers the runtime snapshot and then stalls every media
// download after its headers and a few body bytes, until the client gives up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class StallServer {
 public:
  explicit StallServer(std::string runtimeBody);
  ~StallServer();
  StallServer(const StallServer&) = delete;
  StallServer& operator=(const StallServer&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits until `count` downloads in all have stalled.
  bool waitForStalls(int count);

 private:
  void acceptLoop();
  void serve(int fd);

  std::string runtimeBody_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;  // guards stalls_, workers_
  std::condition_variable stalled_;
  int stalls_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace bench
