// A loopback TCP client in a child process, optionally running as another user, for tests of
// what a server does with connections from other processes.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "result.h"
#include "unique_fd.h"

namespace lumaro::testing {

// The user that unprivileged tests switch to ("nobody").
constexpr uid_t kOtherUser = 65534;

// 127.0.0.1 (AF_INET) or ::1 (AF_INET6) with `port`, and its length.
sockaddr_storage loopbackAddress(int family, uint16_t port, socklen_t& length);

class ChildClient {
 public:
  // Forks a process that takes `user` as its uid and gid (all three of each) when set, then
  // connects to 127.0.0.1 (AF_INET) or ::1 (AF_INET6) on `port`, sends `request` and reads
  // until the connection ends (10 s at most).
  ChildClient(int family, uint16_t port, std::optional<uid_t> user, std::string request);
  ChildClient(const ChildClient&) = delete;
  ChildClient& operator=(const ChildClient&) = delete;
  ~ChildClient();

  // Waits for the child: the count of bytes it received, or the step that failed.
  Result<size_t> finish();

 private:
  pid_t pid_ = -1;
  UniqueFd report_;  // the child's count of received bytes
};

}  // namespace lumaro::testing
