// A stand-in of the online service in a child process on 127.0.0.1, so that nothing it holds
// counts in the memory of the process measured: it answers one session's runtime snapshot
// (generated in the child, see snapshot_body.h) and the media the snapshot lists.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct ServedSnapshot {
  int64_t sessionId = 0;
  std::string contentHash;
  size_t answerBytes = 0;  // size of the runtime answer's body
  size_t assets = 0;
  size_t messages = 0;
};

class SnapshotService {
 public:
  // Forks the server; call before this process starts any thread. `dense`: see
  // generateSnapshot.
  SnapshotService(int64_t sessionId, size_t maxAnswerBytes, bool dense);
  ~SnapshotService();  // stops the child and waits for it
  SnapshotService(const SnapshotService&) = delete;
  SnapshotService& operator=(const SnapshotService&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const ServedSnapshot& snapshot() const { return snapshot_; }

 private:
  pid_t child_ = -1;
  unsigned port_ = 0;
  ServedSnapshot snapshot_;
};

}  // namespace bench
