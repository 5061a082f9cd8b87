// PrepareResources: reads the session's runtime snapshot, checks it against the expected
// package, verifies or downloads every locked media asset into the cache and publishes them.
#include <string>

#include "byte_stream.h"
#include "desktop_service_state.h"
#include "locked_package.h"
#include "media_cache.h"
#include "path_segment.h"
#include "runtime_snapshot.h"

namespace lumaro {

namespace {

// A header value must not be able to start another header line.
bool safeHeaderValue(const std::string& value) {
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool authorizedArguments(int64_t sessionId, const std::string& contentHash,
                         const std::string& token) {
  return sessionId > 0 && matchesAssetIdPattern(contentHash) && !token.empty() &&
         safeHeaderValue(token);
}

// A failure while reading a body: the token's own error when it caused it, else the
// transport error in the context of what was being read.
Error bodyError(const CancellationToken& cancellation, const std::string& context, Error error) {
  // The token is asked first because a cancel or timeout also surfaces as a failed read, and its
  // own error tells the real cause.
  if (auto cancelled = cancellation.error()) return std::move(*cancelled);
  return makeError(context + ": " + error.message);
}

// A response body whose read failures come out as bodyError gives them.
class BodyStream : public ByteStream {
 public:
  BodyStream(ByteStream& body, const CancellationToken& cancellation, std::string context)
      : body_(body), cancellation_(cancellation), context_(std::move(context)) {}

  Result<size_t> read(char* buffer, size_t capacity) override {
    Result<size_t> got = body_.read(buffer, capacity);
    if (!got) return bodyError(cancellation_, context_, std::move(got).takeError());
    return got;
  }

 private:
  ByteStream& body_;
  const CancellationToken& cancellation_;
  std::string context_;
};

// Invokes the token's cancel operation when the preparation returns, whichever way.
struct CancelOnReturn {
  std::shared_ptr<CancellationToken> token;
  ~CancelOnReturn() { token->cancel(); }
};

}  // namespace

Result<std::unique_ptr<ClientResponse>> DesktopService::fetch(
    const std::shared_ptr<const CancellationToken>& cancellation, const std::string& path,
    const std::string& token) {
  HeaderList headers{{"Authorization", "Bearer " + token}};
  Result<std::unique_ptr<ClientResponse>> response =
      state_->client.get(state_->api + path, headers, cancellation);
  if (!response) return response;
  // Only 200 counts as success; even a 204 or 206 becomes an error. On success the body is still
  // unread and the caller owns the response.
  if (int status = (*response)->status(); status != 200)
    return makeError("online resource request failed: HTTP " + std::to_string(status));
  return response;
}

Result<runtimeEnvelope> DesktopService::fetchRuntime(
    const std::shared_ptr<const CancellationToken>& cancellation, const std::string& sessionPath,
    const std::string& token) {
  std::unique_ptr<ClientResponse> response =
      TRY(fetch(cancellation, sessionPath + "/runtime", token));
  BodyStream body(*response, *cancellation, "runtime snapshot download interrupted");
  return readSnapshotBody(body);
}

Result<PreparedMedia> DesktopService::PrepareResources(int64_t sessionId,
                                                       const std::string& contentHash,
                                                       const std::string& token) {
  std::lock_guard preparing(state_->prepare);

  auto cancellation =
      CancellationToken::withTimeout(state_->options.preparationDeadline, "preparation");
  {
    std::unique_lock lock(state_->mu);
    state_->ready = std::make_shared<const MediaTable>();
    state_->progress = {};
    state_->cancel = cancellation;
    // The program is quitting: the preparation ends as one cancelled at its start would.
    if (state_->closed) cancellation->cancel();
  }
  CancelOnReturn cancelOnReturn{cancellation};
  if (auto error = cancellation->error()) return std::move(*error);

  if (!authorizedArguments(sessionId, contentHash, token))
    return makeError("session authorization is required");
  TRY(restoreCacheFolder(state_->root));  // it may have been removed since start-up

  const std::string sessionPath = "/admin/game-sessions/" + std::to_string(sessionId);
  const runtimeEnvelope envelope = TRY(fetchRuntime(cancellation, sessionPath, token));
  TRY(checkLockedPackage(envelope, sessionId, contentHash));
  const mediaSnapshot& snapshot = envelope.data;
  {
    std::unique_lock lock(state_->mu);
    state_->progress.Total = countDistinctAssets(snapshot);
  }

  auto prepared = std::make_shared<MediaTable>();
  PreparedMedia result;
  for (const mediaDocument& document : snapshot.documents) {
    for (const mediaAsset& asset : document.Media) {
      if (TRY(admitLockedAsset(asset, *prepared)) == AssetAdmission::Repeat) continue;

      const std::string cachePath = state_->root + "/" + asset.ID;
      if (!validMediaFile(cachePath, asset.ID, asset.MIME, asset.Size)) {
        std::unique_ptr<ClientResponse> response = TRY(fetch(
            cancellation,
            sessionPath + "/documents/" + escapePathSegment(document.ID) + "/media/" + asset.ID,
            token));
        BodyStream body(*response, *cancellation, "download of " + asset.ID + " interrupted");
        TRY(storeMedia(body, asset.ID, asset.MIME, asset.Size));
      }

      prepared->emplace(asset.ID, asset);
      result.emplace(asset.ID, "/desktop-media/" + asset.ID);
      std::unique_lock lock(state_->mu);
      state_->progress.Completed = static_cast<int64_t>(prepared->size());
    }
  }

  std::unique_lock lock(state_->mu);
  if (auto error = cancellation->error()) return std::move(*error);
  state_->ready = std::move(prepared);
  return result;
}

}  // namespace lumaro
