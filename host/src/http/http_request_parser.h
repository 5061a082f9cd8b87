// Parsing of HTTP/1.x requests from the bytes a connection has received so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"

namespace lumaro {

struct RequestLimits {
  size_t maxHead = 64 * 1024;    // request line and header fields
  size_t maxBody = 1024 * 1024;  // decoded body
};

// A request line and header fields, checked and decoded.
struct RequestHead {
  HttpRequest request;   // body still empty
  int minorVersion = 1;  // HTTP/1.<minor>
  bool keepAlive = true;
  bool expectContinue = false;
  bool chunked = false;
  int64_t contentLength = 0;
  size_t length = 0;  // bytes of the head, blank line included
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
  size_t consumed = 0;  // bytes of `data` that belong to the body
  RequestFault fault;
};

// Takes the body that follows a head from `data` (which starts right after the head) and
// stores it in head.request.body once complete.
BodyParse parseRequestBody(std::string_view data, RequestHead& head, const RequestLimits& limits);

}  // namespace lumaro
