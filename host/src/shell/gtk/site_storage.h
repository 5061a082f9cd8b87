// Forgetting what the page keeps in the web view's profile: the removal of every origin's
// local storage, on disk included, that the page asks for when it signs out.
#pragma once

#include <webkit/webkit.h>

#include <functional>

#include "result.h"

namespace lumaro::shell {

// Removes the local storage of the view's network session. `done` runs on the main thread
// once the data is gone (or the removal failed). The view shows only the app origin, so this
// is the page's own storage; the page writes back what it keeps.
void clearSiteStorage(WebKitWebView* view, std::function<void(Status)> done);

}  // namespace lumaro::shell
