// Byte-range requests (RFC 9110): parsing a Range header and answering with whole content,
// a single 206 part, a multipart/byteranges answer, or 416.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_types.h"

namespace lumaro {

struct ByteRange {
  int64_t first = 0;   // inclusive
  int64_t length = 0;  // bytes
};

enum class RangeOutcome { Whole, Partial, Unsatisfiable };

struct RangePlan {
  RangeOutcome outcome = RangeOutcome::Whole;
  std::vector<ByteRange> ranges;  // for Partial, clamped to the content
};

// Decides what to send for a Range header value (nullptr when absent) over `size` bytes.
RangePlan planRanges(const std::string* rangeHeader, int64_t size);

// Content to serve: a memory buffer or an open file, with its type and size.
struct ServedContent {
  std::string contentType;
  int64_t size = 0;
  std::shared_ptr<const std::string> memory;  // or
  SharedFd file;
};

// Builds the answer for a GET of the content, honouring the request's Range header.
// Adds Content-Type, Accept-Ranges and (for ranges) Content-Range; keeps extra headers.
HttpResponse serveContent(const HttpRequest& request, const ServedContent& content,
                          HeaderList extraHeaders = {});

}  // namespace lumaro
