// A private nginx instance on a free loopback port, with its own configuration, logs and
// pid file in a temporary folder, serving a synthetic package like the remote service.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace bench {

class NginxServer {
 public:
  // `runtimeFiles`: session id to snapshot file; media come from `mediaDir`/<asset id>.
  NginxServer(const std::string& folder, const std::string& mediaDir,
              const std::map<int64_t, std::string>& runtimeFiles);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

uint16_t freeLoopbackPort();
bool waitForPort(uint16_t port);

}  // namespace bench
