// The page-to-host bridge of the desktop program: a script message handler with reply.
// The runtime module posts JSON text, {"name", "args"} for a bound call, {"openUrl"} or
// {"clearSiteStorage"}; each bound call runs on the call pool and its reply, JSON text of
// {"result"} or {"error"}, is given on the main thread.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "call_pool.h"
#include "result.h"

namespace lumaro::shell {

using OpenExternal = std::function<Status(const std::string& url)>;

struct BridgeEnvironment {
  OpenExternal openExternal;  // main thread; called only with URLs checkOpenableUrl accepts
  CallPool* calls = nullptr;
};

// Registers the handler on the view's content manager. Messages are answered only while
// the view shows the app origin.
void attachScriptBridge(WebKitWebView* view, WebKitUserContentManager* manager,
                        BridgeEnvironment environment);

}  // namespace lumaro::shell
