// A stand-in of the online service in a child process on 127.0.0.1, so that nothing it holds
// counts in the memory of the process measured: it answers one session's runtime snapshot
// (generated in the child, see snapshot_body.h) and the media the snapshot lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "loopback_http.h"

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
  ~SnapshotService();
  SnapshotService(const SnapshotService&) = delete;
  SnapshotService& operator=(const SnapshotService&) = delete;

  std::string baseUrl() const;
  const ServedSnapshot& snapshot() const { return snapshot_; }

 private:
  std::unique_ptr<ForkedServer> server_;
  ServedSnapshot snapshot_;
};

}  // namespace bench
