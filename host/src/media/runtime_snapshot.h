// Decoding of the session runtime snapshot envelope, reading only the parts the media
// preparation needs. Missing or null members decode as empty; a member of the wrong type
// is a decoding error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "media_records.h"
#include "result.h"

namespace lumaro {

// The most of a snapshot body that is read (16 MiB); a body cut there fails to decode.
inline constexpr size_t kSnapshotReadLimit = 16 * 1024 * 1024;

struct mediaDocument {
  std::string ID;
  std::vector<mediaAsset> Media;
};

struct mediaSnapshot {
  int64_t sessionId = 0;                 // "session"."gameSessionId"
  std::string contentHash;               // "package"."contentHash"
  std::vector<mediaDocument> documents;  // "package"."content"."documents"
};

struct runtimeEnvelope {
  std::string code;
  mediaSnapshot data;
};

// Decodes one JSON value from `text`; bytes after it are ignored.
Result<runtimeEnvelope> decodeRuntimeEnvelope(std::string_view text);

// Reads at most `limit` bytes of the stream; `cut` tells whether the limit was reached.
Result<std::string> readAtMost(ByteStream& stream, size_t limit, bool& cut);

}  // namespace lumaro
