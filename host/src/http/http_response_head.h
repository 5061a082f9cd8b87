// The status line and header fields of an HTTP/1.1 answer, as sent on a connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http_types.h"

namespace lumaro {

struct ResponseFraming {
  int64_t contentLength = 0;
  bool keepAlive = true;
  bool announceKeepAlive = false;  // HTTP/1.0 clients need "Connection: keep-alive"
};

// The reason phrase of the statuses the host sends ("Not Found"); empty for others.
const char* reasonPhrase(int status);

// True for answers that never carry a body (1xx, 204, 304).
bool statusHasNoBody(int status);

// Formats the head; the handler's own framing fields (Content-Length, Transfer-Encoding,
// Connection) are replaced by the server's. nullopt when a header name or value could not be
// sent as is (a line break, a NUL, or a name that is not a token).
std::optional<std::string> formatResponseHead(int status, const HeaderList& headers,
                                              const ResponseFraming& framing);

}  // namespace lumaro
