#include "view_policies.h"

#include <chrono>

#include "app_origin.h"
#include "host_log.h"

namespace lumaro::shell {
namespace {

struct Policies {
  PolicyEnvironment environment;
  std::chrono::steady_clock::time_point lastReload{};
};

const char* requestUri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto& policies = *static_cast<Policies*>(data);
  const char* uri = requestUri(decision);
  NavigationVerdict verdict = uri != nullptr ? classifyNavigation(uri) : NavigationVerdict::Refuse;
  if (verdict == NavigationVerdict::Stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // One window only: a window request for the app origin is refused like any other.
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::OpenExternally) {
    // Nobody waits for the answer of a link; a failure to open it is dropped.
    (void)policies.environment.openExternal(uri);
  }
  return TRUE;
}

// window.open asks for a new view here, without a window policy decision first. There is
// one window: web addresses go to the browser, and no view is created.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& policies = *static_cast<Policies*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && classifyNavigation(uri) == NavigationVerdict::OpenExternally) {
    (void)policies.environment.openExternal(uri);
  }
  return nullptr;
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto& policies = *static_cast<Policies*>(data);
  if (grantsPermission(policies.environment.permissions, webkit_web_view_get_uri(view), request)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

const char* terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

// A crashed page leaves an empty window; load it again, but not in a tight loop.
void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  const char* uri = webkit_web_view_get_uri(view);
  hostLog("web-process", std::string("the page's process ") + terminationText(reason) + " at " +
                             (uri != nullptr ? uri : "(no address)"));
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& policies = *static_cast<Policies*>(data);
  auto now = std::chrono::steady_clock::now();
  if (policies.lastReload != std::chrono::steady_clock::time_point{} &&
      now - policies.lastReload < std::chrono::seconds(10)) {
    return;
  }
  policies.lastReload = now;
  hostLog("web-process", "reloading the page");
  webkit_web_view_reload(view);
}

}  // namespace

bool grantsPermission(const PermissionTable& table, const char* viewUri,
                      WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  bool microphoneOnly = webkit_user_media_permission_is_for_audio_device(media) &&
                        !webkit_user_media_permission_is_for_video_device(media) &&
                        !webkit_user_media_permission_is_for_display_device(media);
  if (!microphoneOnly) return false;
  auto entry = table.find(PermissionKind::Microphone);
  if (entry == table.end() || entry->second != PermissionState::Granted) return false;
  // The request itself names no origin: the page asking is the one the view shows.
  return viewUri != nullptr && isOnAppOrigin(viewUri);
}

void attachViewPolicies(WebKitWebView* view, PolicyEnvironment environment) {
  auto* policies = new Policies{std::move(environment)};
  // The first handler owns the state and frees it with the view.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(onDecidePolicy), policies,
      [](gpointer data, GClosure*) { delete static_cast<Policies*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "create", G_CALLBACK(onCreate), policies);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), policies);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), policies);
}

}  // namespace lumaro::shell
