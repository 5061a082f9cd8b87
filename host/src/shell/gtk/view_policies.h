// What the web view may do: the navigation lock (the view never leaves the app origin;
// http(s) links and window requests go to the default browser; anything else is refused)
// and the permission table (microphone only while the view shows the app origin, every
// other permission denied).
#pragma once

#include <webkit/webkit.h>

#include "script_bridge.h"
#include "shell.h"

namespace lumaro::shell {

struct PolicyEnvironment {
  PermissionTable permissions;
  OpenExternal openExternal;  // main thread
};

void attachViewPolicies(WebKitWebView* view, PolicyEnvironment environment);

// The decision for one permission request of a view showing `viewUri`.
bool grantsPermission(const PermissionTable& table, const char* viewUri,
                      WebKitPermissionRequest* request);

}  // namespace lumaro::shell
