// Transport-independent HTTP request and response. The web view's scheme adapter and the
// loopback server only translate to and from these; every serving rule works on them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unique_fd.h"

namespace lumaro {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive header lookup; returns the first match or nullptr.
const std::string* findHeader(const HeaderList& headers, std::string_view name);
// Replaces every header of that name (case-insensitive) by one with the value.
void setHeader(HeaderList& headers, std::string_view name, std::string value);

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // decoded URL path, without the query
  std::string query;   // raw query text after '?', may be empty
  HeaderList headers;
  std::string body;  // request body (small; only the shell's own calls carry one)

  const std::string* header(std::string_view name) const { return findHeader(headers, name); }
};

// An open file shared by the body segments that read from it.
using SharedFd = std::shared_ptr<const UniqueFd>;

// One piece of a response body: bytes held in memory, or a region of an open file.
struct BodySegment {
  std::shared_ptr<const std::string> memory;  // set for a memory segment
  SharedFd file;                              // set for a file segment
  int64_t offset = 0;                         // into memory or file
  int64_t length = 0;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::vector<BodySegment> body;

  int64_t contentLength() const;

  static HttpResponse text(int status, std::string message);  // plain text, message + "\n"
  static HttpResponse bytes(int status, std::string contentType, std::string data);
};

// Reads a response body sequentially, segment after segment (pread for file segments).
class BodyReader {
 public:
  explicit BodyReader(std::vector<BodySegment> segments);
  // Fills up to `capacity` bytes; returns the count, 0 at the end, -1 with errno on a read error.
  int64_t read(char* buffer, int64_t capacity);
  int64_t remaining() const { return remaining_; }

 private:
  std::vector<BodySegment> segments_;
  size_t index_ = 0;
  int64_t position_ = 0;  // within the current segment
  int64_t remaining_ = 0;
};

// The whole body of `response`, read through BodyReader as a transport would; nothing on a
// read error.
std::optional<std::string> readWholeBody(const HttpResponse& response);

// Answers one request; every serving rule of the host has this form.
using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

}  // namespace lumaro
