/*
 * Turns the JSON body of a session snapshot into a runtimeEnvelope. Text in memory and a byte
 * stream are each wrapped in a streambuf for parseSnapshotTree, and the resulting tree goes
 * through decodeRuntimeTree, which descends from envelope to session, package, documents and
 * assets. Each level passes its path down, so an error names the exact member, and the first error
 * ends the decoding. Absent and null members leave the defaults of the output structs in place.
 */
#include "runtime_snapshot.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "snapshot_filter.h"

namespace lumaro {

namespace {

using nlohmann::json;

class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view text) {
    // setg wants a non-const pointer, but no put area is set, so the text is only read. The buffer
    // keeps no copy: the text must outlive it.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// At most `limit` bytes of a stream, in pieces of 64 KiB; a failed read ends the input and
// is kept for the caller.
class LimitedStreamBuffer : public std::streambuf {
 public:
  LimitedStreamBuffer(ByteStream& stream, size_t limit) : stream_(stream), limit_(limit) {}

  // Also true for a stream that holds exactly `limit` bytes, since nothing is read past them to
  // see whether more follows.
  bool reachedLimit() const { return total_ == limit_; }
  std::optional<Error>& failure() { return failure_; }

  // Reads what is left up to the limit, discarding it.
  void drain() {
    // Each fill overwrites the piece before it, so this may only run once the parser is done with
    // the buffer.
    while (fill()) {
    }
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!fill()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  bool fill() {
    if (ended_ || total_ >= limit_) return false;
    // Asking for no more than the remainder keeps total_ from passing limit_: with a limit of
    // 100000, the second read after a full 65536 asks for 34464.
    Result<size_t> got = stream_.read(buffer_, std::min(sizeof buffer_, limit_ - total_));
    if (!got) failure_ = std::move(got).takeError();
    if (!got || *got == 0) {
      // Remembered so that the stream is not read again after its end or a failure, even when
      // drain follows the parser.
      ended_ = true;
      return false;
    }
    total_ += *got;
    setg(buffer_, buffer_, buffer_ + *got);
    return true;
  }

  ByteStream& stream_;
  const size_t limit_;
  size_t total_ = 0;
  bool ended_ = false;
  std::optional<Error> failure_;
  char buffer_[64 * 1024];
};

Error invalid(const std::string& path, const char* expected) {
  return makeError("invalid runtime snapshot: " + path + " is not " + expected);
}

// Looks up `key` in an object; null or absent give nullptr.
const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

Status readString(const json& object, const char* key, const std::string& path, std::string& out) {
  const json* value = member(object, key);
  if (!value) return {};
  if (!value->is_string()) return invalid(path + "." + key, "a string");
  out = value->get<std::string>();
  return {};
}

Status readInt64(const json& object, const char* key, const std::string& path, int64_t& out) {
  const json* value = member(object, key);
  if (!value) return {};
  // The parser stores non-negative numbers as unsigned, and is_number_integer is true of those
  // too, so this case comes first. 9223372036854775808 is refused here; the signed branch below
  // would make it negative.
  if (value->is_number_unsigned()) {
    if (value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return invalid(path + "." + key, "a 64-bit integer");
    out = static_cast<int64_t>(value->get<uint64_t>());
    return {};
  }
  // Numbers written with a fraction or exponent are parsed as floating point and refused, even
  // 12.0.
  if (!value->is_number_integer()) return invalid(path + "." + key, "an integer");
  out = value->get<int64_t>();
  return {};
}

// The object under `key`, nullptr when absent or null, an error when not an object.
Result<const json*> readObject(const json& object, const char* key, const std::string& path) {
  const json* value = member(object, key);
  if (value && !value->is_object()) return invalid(path + "." + key, "an object");
  return value;
}

Result<const json*> readArray(const json& object, const char* key, const std::string& path) {
  const json* value = member(object, key);
  if (value && !value->is_array()) return invalid(path + "." + key, "an array");
  return value;
}

// Decodes each element of `array` into `items`; an element's errors name it `path[i]`.
template <class T, class Decode>
Status decodeEach(const json& array, const std::string& path, std::vector<T>& items,
                  Decode decode) {
  // Sized up front, so a null element keeps its place as a default item instead of shifting those
  // after it. Errors carry the index, as in "data.package.content.documents[0].media[2].byteSize
  // is not an integer".
  items.resize(array.size());
  for (size_t i = 0; i < items.size(); ++i) {
    TRY(decode(array[i], path + "[" + std::to_string(i) + "]", items[i]));
  }
  return {};
}

Status decodeAsset(const json& value, const std::string& path, mediaAsset& asset) {
  // A null asset succeeds with an empty id and size 0; judging such values is left to the
  // admission checks.
  if (value.is_null()) return {};
  if (!value.is_object()) return invalid(path, "an object");
  TRY(readString(value, "assetId", path, asset.ID));
  TRY(readString(value, "mimeType", path, asset.MIME));
  return readInt64(value, "byteSize", path, asset.Size);
}

Status decodeDocument(const json& value, const std::string& path, mediaDocument& document) {
  if (value.is_null()) return {};
  if (!value.is_object()) return invalid(path, "an object");
  TRY(readString(value, "documentId", path, document.ID));
  const json* media = TRY(readArray(value, "media", path));
  if (!media) return {};
  return decodeEach(*media, path + ".media", document.Media, decodeAsset);
}

Status decodeSnapshot(const json& data, mediaSnapshot& snapshot) {
  const std::string path = "data";
  const json* session = TRY(readObject(data, "session", path));
  if (session) TRY(readInt64(*session, "gameSessionId", path + ".session", snapshot.sessionId));
  const json* package = TRY(readObject(data, "package", path));
  // Without a package the hash stays empty and the document list too, while a session id read
  // above is kept.
  if (!package) return {};
  const std::string packagePath = path + ".package";
  TRY(readString(*package, "contentHash", packagePath, snapshot.contentHash));
  const json* content = TRY(readObject(*package, "content", packagePath));
  if (!content) return {};
  const json* documents = TRY(readArray(*content, "documents", packagePath + ".content"));
  if (!documents) return {};
  return decodeEach(*documents, packagePath + ".content.documents", snapshot.documents,
                    decodeDocument);
}

}  // namespace

Result<runtimeEnvelope> decodeRuntimeTree(const json& value) {
  runtimeEnvelope envelope;
  // A bare null is a valid, empty envelope, not an error; its empty code is then for the package
  // check to refuse.
  if (value.is_null()) return envelope;
  if (!value.is_object())
    return makeError("invalid runtime snapshot: the envelope is not an object");
  TRY(readString(value, "code", "envelope", envelope.code));
  const json* data = TRY(readObject(value, "data", "envelope"));
  if (data) TRY(decodeSnapshot(*data, envelope.data));
  return envelope;
}

Result<runtimeEnvelope> decodeRuntimeEnvelope(std::string_view text) {
  MemoryBuffer buffer(text);
  return decodeRuntimeTree(TRY(parseSnapshotTree(buffer)));
}

Result<runtimeEnvelope> readRuntimeEnvelope(ByteStream& stream, size_t limit, bool& cut) {
  LimitedStreamBuffer buffer(stream, limit);
  Result<json> tree = parseSnapshotTree(buffer);
  // The parser stops after the first JSON value or at a syntax error. Reading on brings out a
  // later stream failure and makes `cut` speak for the whole body.
  buffer.drain();
  cut = buffer.reachedLimit();
  // Must come before the tree is looked at: a failed read looks like the end of input to the
  // parser, which may then report a syntax error that hides the real cause.
  if (auto& failure = buffer.failure()) return std::move(*failure);
  if (!tree) return std::move(tree).takeError();
  return decodeRuntimeTree(*tree);
}

Result<std::string> readAtMost(ByteStream& stream, size_t limit, bool& cut) {
  std::string text;
  cut = false;
  constexpr size_t kChunk = 64 * 1024;
  while (text.size() < limit) {
    size_t want = std::min(kChunk, limit - text.size());
    size_t before = text.size();
    // Grown first so that the stream writes straight into the string, then trimmed to what
    // arrived: a read of 1000 bytes into a 65536 byte chunk leaves `before` + 1000.
    text.resize(before + want);
    size_t got = TRY(stream.read(text.data() + before, want));
    text.resize(before + got);
    if (got == 0) return text;
  }
  // Reached without a further read, so a stream of exactly `limit` bytes also counts as cut.
  cut = true;
  return text;
}

}  // namespace lumaro
