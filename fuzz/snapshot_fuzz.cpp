// The runtime snapshot as a preparation receives it: a response body delivered in pieces,
// read up to a limit, decoded, checked against the expected package, then walked asset by
// asset. Whatever the bytes, nothing throws, the limit is honoured, the body read as it arrives
// decodes as the body read first, the filtered parse decodes as the whole JSON tree does, and
// every asset that is admitted for download satisfies the locked-media rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "byte_stream.h"
#include "fuzz_check.h"
#include "locked_package.h"
#include "media_cache.h"
#include "runtime_snapshot.h"
#include "utf8_text.h"

namespace {

using namespace lumaro;

// A response body that arrives in pieces of varying size.
class PiecewiseBody : public ByteStream {
 public:
  PiecewiseBody(std::string_view bytes, uint32_t seed) : bytes_(bytes), state_(seed | 1) {}

  Result<size_t> read(char* buffer, size_t capacity) override {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    size_t piece = std::min({capacity, bytes_.size(), static_cast<size_t>(state_ % 97) + 1});
    std::copy_n(bytes_.data(), piece, buffer);
    bytes_.remove_prefix(piece);
    return piece;
  }

 private:
  std::string_view bytes_;
  uint32_t state_;
};

bool lowerHexId(const std::string& id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

const std::set<std::string> kAssetErrors = {"unsupported locked media type",
                                            "invalid locked media asset",
                                            "conflicting locked media metadata"};

void walkAssets(const mediaSnapshot& snapshot) {
  MediaTable admitted;
  for (const mediaDocument& document : snapshot.documents) {
    for (const mediaAsset& asset : document.Media) {
      Result<AssetAdmission> admission = admitLockedAsset(asset, admitted);
      if (!admission) {
        FUZZ_CHECK(kAssetErrors.count(admission.error()) == 1);
        FUZZ_CHECK(admission.error() != "conflicting locked media metadata" ||
                   (admitted.count(asset.ID) == 1 && admitted.at(asset.ID) != asset));
        return;  // the preparation stops at the first bad asset
      }
      FUZZ_CHECK(asset.MIME == "audio/wav" || asset.MIME == "image/png" ||
                 asset.MIME == "image/jpeg" || asset.MIME == "image/webp");
      FUZZ_CHECK(lowerHexId(asset.ID));
      FUZZ_CHECK(asset.Size >= 1 && asset.Size <= kMaxMediaSize);
      if (*admission == AssetAdmission::Repeat) {
        FUZZ_CHECK(admitted.count(asset.ID) == 1 && admitted.at(asset.ID) == asset);
      } else {
        FUZZ_CHECK(admitted.emplace(asset.ID, asset).second);
      }
    }
  }
  FUZZ_CHECK(static_cast<int64_t>(admitted.size()) <= countDistinctAssets(snapshot));
}

bool sameOutcome(const Result<runtimeEnvelope>& a, const Result<runtimeEnvelope>& b) {
  if (a.ok() != b.ok()) return false;
  return a ? *a == *b : a.error() == b.error();
}

// The whole JSON tree of the first value in `text`, as nlohmann's own parse makes it.
bool parsesWhole(const std::string& text, nlohmann::json& whole) {
  std::istringstream input(text);
  try {
    input >> whole;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t pieces = input.ConsumeIntegral<uint32_t>();
  // Mostly the real limit (never reached by a fuzz input); sometimes a small one to cut at.
  const bool smallLimit = input.ConsumeIntegralInRange<int>(0, 3) == 0;
  const std::string body = input.ConsumeRemainingBytesAsString();
  const size_t limit = smallLimit ? body.size() / 2 + 1 : kSnapshotReadLimit;

  PiecewiseBody stream(body, pieces);
  bool cut = false;
  Result<std::string> read = readAtMost(stream, limit, cut);
  FUZZ_CHECK(read.ok());
  FUZZ_CHECK(read->size() == std::min(limit, body.size()));
  FUZZ_CHECK(std::string_view(body).starts_with(*read));
  FUZZ_CHECK(cut == (read->size() == limit));

  Result<runtimeEnvelope> decoded = decodeSnapshotBody(*read, cut);
  // The body as it arrives gives the same as the body read first, whatever the pieces.
  PiecewiseBody again(body, pieces ^ 0x9e3779b9u);
  bool streamCut = !cut;
  Result<runtimeEnvelope> streamed = readRuntimeEnvelope(again, limit, streamCut);
  const Result<runtimeEnvelope> fromText = decodeRuntimeEnvelope(*read);
  FUZZ_CHECK(streamCut == cut);
  FUZZ_CHECK(sameOutcome(streamed, fromText));
  // The filtered parse decodes as the whole tree does.
  if (nlohmann::json whole; parsesWhole(*read, whole))
    FUZZ_CHECK(sameOutcome(decodeRuntimeTree(whole), fromText));
  if (!decoded) {
    // The message travels to the page as JSON text: valid UTF-8, and short.
    FUZZ_CHECK(decoded.error().starts_with("invalid runtime snapshot: "));
    FUZZ_CHECK(validUtf8(decoded.error()) == decoded.error());
    FUZZ_CHECK(decoded.error().size() <= 300);
    if (cut) FUZZ_CHECK(decoded.error() == "invalid runtime snapshot: larger than 16 MiB");
    return 0;
  }
  const runtimeEnvelope& envelope = *decoded;
  const mediaSnapshot& snapshot = envelope.data;

  const bool success = envelope.code == "SUCCESS";
  FUZZ_CHECK(checkLockedPackage(envelope, snapshot.sessionId, snapshot.contentHash).ok() ==
             success);
  FUZZ_CHECK(!checkLockedPackage(envelope, snapshot.sessionId ^ 1, snapshot.contentHash).ok());
  FUZZ_CHECK(!checkLockedPackage(envelope, snapshot.sessionId, snapshot.contentHash + "0").ok());
  walkAssets(snapshot);
  return 0;
}
