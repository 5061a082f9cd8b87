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

// Page handler over the embedded bundle tree; fails when the tree has no index.html.
// Paths naming a bundle file get that file (content type by extension, byte ranges);
// every other path gets the index page as "text/html; charset=utf-8".
Result<RequestHandler> spaHandler(const EmbeddedTree& tree);

// True for paths longer than 14 bytes that begin "/desktop-media/" (byte for byte).
bool isMediaPath(const std::string& path);

// Sends media paths to `media` and everything else to `page`.
RequestHandler routeHostRequest(RequestHandler media, RequestHandler page);

// Routes "/desktop-media/..." (path longer than 14 bytes, case-sensitive prefix) to
// serveMedia and everything else to the page handler. The service must outlive the handler.
RequestHandler hostRequestHandler(DesktopService& service, RequestHandler pageHandler);

}  // namespace lumaro
