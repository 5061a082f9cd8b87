// HTTP client for the remote game service over libcurl's multi interface: one GET at a
// time per call, a total time-out per request (connection and whole body), every redirect
// refused, and cancellation through a CancellationToken that interrupts even a stalled
// transfer at once. Bodies are streamed; nothing is held whole in memory.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "byte_stream.h"
#include "cancellation.h"
#include "http_types.h"
#include "result.h"

namespace lumaro {

struct HttpClientOptions {
  // Whole request: connection, redirects and reading the whole body.
  std::chrono::milliseconds timeout{120'000};
};

// The answer to a request; its body is read with read() and closed by destruction, which
// aborts a transfer that has not finished.
class ClientResponse : public ByteStream {
 public:
  virtual int status() const = 0;
};

struct HttpClientPool;

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends a GET and returns once the response headers are in. Transport failures, the
  // token's error and "resource redirects are not allowed" come back as errors. Any status
  // is returned as it is, except a redirect.
  Result<std::unique_ptr<ClientResponse>> get(const std::string& url, const HeaderList& headers,
                                              CancellationTokenPtr token) const;

 private:
  HttpClientOptions options_;
  std::shared_ptr<HttpClientPool> pool_;
};

}  // namespace lumaro
