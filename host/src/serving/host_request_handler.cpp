#include "host_request_handler.h"

#include <string_view>

#include "audio_cache.h"

namespace lumaro {

namespace {

constexpr std::string_view kMediaPrefix = "/desktop-media/";

}  // namespace

bool isMediaPath(const std::string& path) {
  // The prefix has 15 characters, so "/desktop-media/" with nothing after it still counts as
  // media, while "/desktop-media" goes to the page.
  return path.size() > 14 && std::string_view(path).substr(0, kMediaPrefix.size()) == kMediaPrefix;
}

RequestHandler routeHostRequest(RequestHandler media, RequestHandler page) {
  return [media = std::move(media), page = std::move(page)](const HttpRequest& request) {
    if (!isMediaPath(request.path)) return page(request);
    // Other origins may not even embed the media: a page elsewhere learns nothing from
    // which ids load, and prepared media never leave the console's own pages.
    HttpResponse answer = media(request);
    setHeader(answer.headers, "Cross-Origin-Resource-Policy", "same-origin");
    return answer;
  };
}

RequestHandler hostRequestHandler(DesktopService& service, RequestHandler pageHandler) {
  return routeHostRequest(
      [&service](const HttpRequest& request) { return service.serveMedia(request); },
      std::move(pageHandler));
}

}  // namespace lumaro
