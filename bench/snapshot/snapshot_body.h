// A runtime snapshot as a long game's session would answer it: a package of documents with
// their media and host lines, then tens of thousands of transcript messages, questions and
// voice inputs, up to a given size. Written as text, with no JSON tree in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace bench {

struct GeneratedSnapshot {
  std::string body;                          // the envelope, at most the size asked for
  std::map<std::string, std::string> media;  // asset id to its bytes
  size_t messages = 0;
};

// The package's content hash for a session.
std::string snapshotContentHash(int64_t sessionId);

// `dense`: short lines, so that the answer holds more and smaller values.
GeneratedSnapshot generateSnapshot(int64_t sessionId, size_t maxBytes, bool dense);

}  // namespace bench
