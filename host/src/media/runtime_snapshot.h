// Decoding of the session runtime snapshot envelope, reading only the parts the media
// preparation needs. Missing or null members decode as empty; a member of the wrong type
// is a decoding error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "byte_stream.h"
#include "media_records.h"
#include "result.h"

namespace lumaro {

// The most of a snapshot body that is read (16 MiB); a body cut there fails to decode.
inline constexpr size_t kSnapshotReadLimit = 16 * 1024 * 1024;

struct mediaDocument {
  std::string ID;
  std::vector<mediaAsset> Media;
  bool operator==(const mediaDocument&) const = default;
};

struct mediaSnapshot {
  int64_t sessionId = 0;                 // "session"."gameSessionId"
  std::string contentHash;               // "package"."contentHash"
  std::vector<mediaDocument> documents;  // "package"."content"."documents"
  bool operator==(const mediaSnapshot&) const = default;
};

struct runtimeEnvelope {
  std::string code;
  mediaSnapshot data;
  bool operator==(const runtimeEnvelope&) const = default;
};

// Decodes one JSON value from `text`; bytes after it are ignored.
Result<runtimeEnvelope> decodeRuntimeEnvelope(std::string_view text);

// Reads one JSON value from at most `limit` bytes of the stream and decodes it. The parse
// keeps only the members the decoding reads, so memory stays small whatever else the
// snapshot holds (a long game's transcript). The rest of the stream up to the limit is read
// and discarded, and the stream's own error comes back unchanged, before any decoding error,
// as when the whole body is read first; `cut` tells whether the limit was reached.
Result<runtimeEnvelope> readRuntimeEnvelope(ByteStream& stream, size_t limit, bool& cut);

// Decodes an envelope already parsed into a JSON tree: the whole body's, or the filtered one
// that the two functions above build, with the same result.
Result<runtimeEnvelope> decodeRuntimeTree(const nlohmann::json& value);

// Reads at most `limit` bytes of the stream; `cut` tells whether the limit was reached.
Result<std::string> readAtMost(ByteStream& stream, size_t limit, bool& cut);

}  // namespace lumaro
