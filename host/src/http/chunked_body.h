// Decoding of a chunked request body (RFC 9112, section 7.1) as its bytes arrive, within
// the limits of the raw and the decoded size.
#pragma once

#include <string_view>

#include "http_request_parser.h"

namespace lumaro {

// parseRequestBody for a head with "Transfer-Encoding: chunked": resumes where head.chunks
// stands and appends the data to head.request.body.
BodyParse parseChunkedBody(std::string_view data, RequestHead& head, const RequestLimits& limits);

}  // namespace lumaro
