// Parsing of HTTP/1.x requests from the bytes a connection has received so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"

namespace lumaro {

struct RequestLimits {
  size_t maxHead = 64 * 1024;    // request line and header fields; also a chunked body's trailers
  size_t maxBody = 1024 * 1024;  // decoded body
  // Raw bytes of a chunked body (sizes, extensions, data, line ends and trailers), so that
  // framing cannot cost much more than the decoded body may.
  size_t maxChunkedBody = 4 * 1024 * 1024;
  size_t maxChunkLine = 1024;  // one chunk-size line with its extensions
};

// Where the decoding of a chunked body stands between reads.
struct ChunkedProgress {
  enum class Stage { Size, Data, DataEnd, Trailer };
  Stage stage = Stage::Size;
  size_t remaining = 0;  // data bytes of the current chunk still to come
  size_t raw = 0;        // body bytes taken so far
  size_t trailer = 0;    // trailer bytes taken so far
  size_t scanned = 0;    // bytes at the start of the untaken input known to hold no line end
};

// A request line and header fields, checked and decoded.
struct RequestHead {
  HttpRequest request;   // body still empty
  int minorVersion = 1;  // HTTP/1.<minor>
  bool keepAlive = true;
  bool expectContinue = false;
  bool chunked = false;
  int64_t contentLength = 0;
  size_t length = 0;       // bytes of the head, blank line included
  ChunkedProgress chunks;  // kept between calls of parseRequestBody
};

// A refusal to send before closing the connection.
struct RequestFault {
  int status = 400;
  std::string message;
};

enum class ParseState { Incomplete, Complete, Failed };

struct HeadParse {
  ParseState state = ParseState::Incomplete;
  RequestHead head;
  RequestFault fault;
};

// Parses the head at the start of `data` (leading blank lines are skipped and counted).
HeadParse parseRequestHead(std::string_view data, const RequestLimits& limits);

struct BodyParse {
  ParseState state = ParseState::Incomplete;
  size_t consumed = 0;  // bytes of `data` taken into the body (chunked: also while incomplete)
  RequestFault fault;
};

// Takes the body that follows a head from `data` and stores it in head.request.body once
// complete. `data` starts right after the head on the first call; while a chunked body is
// incomplete, the bytes reported consumed are taken (their data is kept in the head), and
// the next call passes the input that follows them, so each byte is looked at once.
BodyParse parseRequestBody(std::string_view data, RequestHead& head, const RequestLimits& limits);

// True when `data` may hold the end of a head: a line end followed by a blank line. Only
// bytes from `from - 2` on are looked at, so a caller that remembers how far it looked
// scans each byte a constant number of times.
bool mayHoldHeadEnd(std::string_view data, size_t from);

}  // namespace lumaro
