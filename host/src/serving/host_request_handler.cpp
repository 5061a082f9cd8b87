// Kept apart from request_handler.cpp so that the page handler links without the service.
#include "audio_cache.h"
#include "request_handler.h"

namespace lumaro {

RequestHandler hostRequestHandler(DesktopService& service, RequestHandler pageHandler) {
  return routeHostRequest(
      [&service](const HttpRequest& request) { return service.serveMedia(request); },
      std::move(pageHandler));
}

}  // namespace lumaro
