/*
 * Serves one generated snapshot over loopback HTTP from a forked child. The child builds the data
 * and reports its sizes as text, then answers connections from it. The parent parses that text
 * into its own record.
 */
#include "snapshot_service.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "loopback_http.h"
#include "processes.h"
#include "snapshot_body.h"

namespace bench {

namespace {

// True when both parts were sent, whatever the status, so a 404 keeps the connection going.
bool answer(int fd, int status, std::string_view type, std::string_view body) {
  return sendAll(fd, answerHead(status, type, body.size())) && sendAll(fd, body);
}

bool answerRequest(int fd, const std::string& path, const GeneratedSnapshot& snapshot) {
  if (path.ends_with("/runtime")) return answer(fd, 200, "application/json", snapshot.body);
  // The last "/media/" counts and 7 is its length: "/x/media/a1" looks up "a1", and an unknown id
  // falls through to the 404.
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

}  // namespace

SnapshotService::SnapshotService(int64_t sessionId, size_t maxAnswerBytes, bool dense) {
  // Both lambdas copy the pointer, not the snapshot, so the second serves what the first filled.
  auto snapshot = std::make_shared<GeneratedSnapshot>();  // filled in the child only
  server_ = std::make_unique<ForkedServer>(
      [=] {
        *snapshot = generateSnapshot(sessionId, maxAnswerBytes, dense);
        return std::to_string(snapshot->body.size()) + " " +
               std::to_string(snapshot->media.size()) + " " + std::to_string(snapshot->messages);
      },
      [snapshot](int fd) { serveConnection(fd, *snapshot); });
  snapshot_.sessionId = sessionId;
  snapshot_.contentHash = snapshotContentHash(sessionId);
  // Same order as the child wrote: "900 3 40" is 900 bytes, 3 assets, 40 messages.
  if (std::sscanf(server_->report().c_str(), "%zu %zu %zu", &snapshot_.answerBytes,
                  &snapshot_.assets, &snapshot_.messages) != 3)
    fail("the snapshot service did not start");
}

SnapshotService::~SnapshotService() = default;

std::string SnapshotService::baseUrl() const { return server_->baseUrl(); }

}  // namespace bench
