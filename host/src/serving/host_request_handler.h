// The host's request routing: "/desktop-media/..." to the desktop service, every other path
// to the page handler. The comparison is on the decoded path, byte for byte.
#pragma once

#include <string>

#include "http_types.h"

namespace lumaro {

class DesktopService;

// True for paths longer than 14 bytes that begin "/desktop-media/" (byte for byte).
bool isMediaPath(const std::string& path);

// Sends media paths to `media` and everything else to `page`. Every media answer, refusals
// included, is marked for the page's own origin only (Cross-Origin-Resource-Policy).
RequestHandler routeHostRequest(RequestHandler media, RequestHandler page);

// Routes media paths to serveMedia of the service and everything else to the page
// handler. The service must outlive the handler.
RequestHandler hostRequestHandler(DesktopService& service, RequestHandler pageHandler);

}  // namespace lumaro
