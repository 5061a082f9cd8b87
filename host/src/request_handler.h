// The host's request handling: the page bundle with its index fallback, and the prepared
// media under "/desktop-media/".
#pragma once

#include <functional>
#include <memory>

#include "embedded_files.h"
#include "http_types.h"
#include "result.h"

namespace lumaro {

class DesktopService;

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// Page handler over the embedded bundle tree; fails when the tree has no index.html.
Result<RequestHandler> spaHandler(const EmbeddedTree& tree);

// Routes "/desktop-media/..." (path longer than 14 bytes, case-sensitive prefix) to
// serveMedia and everything else to the page handler.
RequestHandler hostRequestHandler(DesktopService& service, RequestHandler pageHandler);

}  // namespace lumaro
