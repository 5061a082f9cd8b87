// Translation between a request of the app scheme in WebKit and the host's plain
// HttpRequest / HttpResponse. Main thread only (WebKit's request objects are not
// thread-safe); the host's handler itself may run anywhere in between.
#pragma once

#include <webkit/webkit.h>

#include "http_types.h"
#include "result.h"

namespace lumaro::shell {

// Method, decoded path, raw query, headers and (small) body of the request.
Result<HttpRequest> readSchemeRequest(WebKitURISchemeRequest* request);

// Answers the request: status, the header table (Content-Type included) and a stream over
// the body bounded to the body's length. HEAD answers carry no body.
void finishSchemeRequest(WebKitURISchemeRequest* request, const std::string& method,
                         HttpResponse response);

}  // namespace lumaro::shell
