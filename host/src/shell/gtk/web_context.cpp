/*
 * Sets up the WebKit context of the app, builds its views and answers the requests of the app
 * scheme. The constructor registers the scheme, newView creates a view with the script bridge and
 * the policies already attached, and each scheme request arrives at answer. There, refusals and
 * the runtime module are finished at once on the main thread, while assets are produced on a
 * worker and finished by a completion back on the main thread. Views and callbacks point into the
 * AppWebContext, so it has to outlive them. openInDefaultBrowser stands apart and launches the
 * user's browser.
 */
#include "web_context.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string_view>

#include "app_origin.h"
#include "host_log.h"
#include "private_files.h"
#include "runtime_module.h"
#include "scheme_adapter.h"
#include "software_rendering.h"
#include "view_policies.h"
#include "webkit_runtime_module.h"

namespace lumaro::shell {
namespace {

constexpr std::string_view kReservedPrefix = "/__shell/";

void answerNow(WebKitURISchemeRequest* request, const std::string& method, HttpResponse response) {
  finishSchemeRequest(request, method, std::move(response));
}

#ifdef LUMARO_WEBDRIVER
WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer self) {
  auto& provider = *static_cast<std::function<WebKitWebView*()>*>(self);
  return provider ? provider() : nullptr;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumaro");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), self);
}
#endif

// Runs in the browser's process before it starts: the program's private file-creation mask
// is not the browser's.
void restoreStartingMask(gpointer mask) { ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask))); }

// As g_app_info_launch_default_for_uri, the handler started with the user's own mask.
gboolean launchDefaultForUri(const std::string& url, GAppLaunchContext* launch, GError** error) {
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  // Copied into a std::string because the scheme's text belongs to the GUri, which is released
  // next.
  std::string scheme = parsed != nullptr ? g_uri_get_scheme(parsed) : "";
  if (parsed != nullptr) g_uri_unref(parsed);
  auto handler = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  // Only a desktop app info offers a setup hook for the child process. With no handler, or one of
  // another kind, GIO's plain launch is used and supplies the error, if any.
  if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) {
    return g_app_info_launch_default_for_uri(url.c_str(), launch, error);
  }
  // A one-element list on the stack; the launch only reads it during the call, so nothing is
  // allocated or freed.
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  // The mask travels inside the pointer value itself, so the child needs no memory from this
  // process to restore it.
  return g_desktop_app_info_launch_uris_as_manager(
      G_DESKTOP_APP_INFO(handler.get()), &uris, launch, G_SPAWN_SEARCH_PATH, restoreStartingMask,
      GUINT_TO_POINTER(startingFileMask()), nullptr, nullptr, error);
}

}  // namespace

// Members initialise in declaration order, and calls_ reads environment_, so environment_ has to
// be declared first. The parameter is already moved from by then.
AppWebContext::AppWebContext(WebEnvironment environment)
    : environment_(std::move(environment)),
      calls_(environment_.service),
      context_(GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())) {
  // The context keeps a plain `this` with no destroy notification, so the object must stay at its
  // address while requests can arrive.
  webkit_web_context_register_uri_scheme(context_.get(), kAppScheme,
                                         &AppWebContext::onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // A secure context (local storage, crypto.randomUUID, the microphone) whose requests to
  // the online service carry Origin: lumaro://localhost.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
#ifdef LUMARO_WEBDRIVER
  webkit_web_context_set_automation_allowed(context_.get(), TRUE);
  g_signal_connect(context_.get(), "automation-started", G_CALLBACK(onAutomationStarted),
                   &automationViewProvider_);
#endif
}

AppWebContext::~AppWebContext() = default;

// The automation handlers hold the address of automationViewProvider_, so a provider set after
// construction is still found; until then a request for a view gets null.
void AppWebContext::setAutomationViewProvider(std::function<WebKitWebView*()> provider) {
  automationViewProvider_ = std::move(provider);
}

GObjectPtr<WebKitWebView> AppWebContext::newView(const ViewOptions& options) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // The gesture setting is the inverse of the option, and the autoplay policy below follows the
  // same option, so the two agree.
  g_object_set(settings.get(), "enable-media-stream", TRUE, "enable-webaudio", TRUE,
               "enable-developer-extras", FALSE, "media-playback-requires-user-gesture",
               options.autoplayWithoutGesture ? FALSE : TRUE, nullptr);
  if (!environment_.webHardwareAcceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
#ifdef LUMARO_WEBDRIVER
  // Test builds: a fake microphone, so capture works on machines without one.
  g_object_set(settings.get(), "enable-mock-capture-devices", TRUE, nullptr);
#endif
  auto policies =
      GObjectPtr<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
          "autoplay", options.autoplayWithoutGesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY,
          nullptr));
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Both calls return a borrowed session, so it is not adopted; the view takes its own reference.
  WebKitNetworkSession* session =
      options.controlledByAutomation
          ? webkit_web_context_get_network_session_for_automation(context_.get())
          : webkit_network_session_get_default();

  // The context, session, content manager, policies and automation flag are construct-only
  // properties, so they cannot be set on a finished view.
  auto* raw = static_cast<WebKitWebView*>(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session", session, "settings",
      settings.get(), "user-content-manager", content.get(), "website-policies", policies.get(),
      "is-controlled-by-automation", options.controlledByAutomation ? TRUE : FALSE, nullptr));
  // A new widget has a floating reference; sinking it gives the owned one that adopt takes over.
  auto view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(raw)));

  // Maps 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2.
  auto channel = [](uint8_t value) { return static_cast<float>(value) / 255.0f; };
  GdkRGBA background{channel(options.background.red), channel(options.background.green),
                     channel(options.background.blue), channel(options.background.alpha)};
  webkit_web_view_set_background_color(view.get(), &background);

  // The bridge stores the address of calls_, so the view must not deliver messages once this
  // object is gone.
  attachScriptBridge(view.get(), content.get(),
                     BridgeEnvironment{environment_.openExternal, &calls_});
  attachViewPolicies(view.get(), PolicyEnvironment{options.permissions, environment_.openExternal});
  return view;
}

void AppWebContext::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<AppWebContext*>(self)->answer(request);
}

// Every path finishes the request exactly once, either here through answerNow or later in the
// worker's completion.
void AppWebContext::answer(WebKitURISchemeRequest* request) {
  auto parsed = readSchemeRequest(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Read from WebKit rather than from `parsed`, which holds no request when reading failed; a null
  // method counts as GET.
  std::string methodName = method != nullptr ? method : "GET";
  if (!parsed) {
    hostLog("bridge", "scheme refused a request: " + parsed.error());
    return answerNow(request, methodName, HttpResponse::text(400, parsed.error()));
  }
  if (!isOnAppOrigin(webkit_uri_scheme_request_get_uri(request))) {
    hostLog("bridge", std::string("scheme refused a request off the app origin: ") +
                          logSafeText(webkit_uri_scheme_request_get_uri(request), 200));
    return answerNow(request, methodName, HttpResponse::text(404, "404 page not found"));
  }
  std::string_view path = parsed->path;
  if (path == kRuntimeModulePath) {
    if (methodName != "GET" && methodName != "HEAD") {
      return answerNow(request, methodName, HttpResponse::text(405, "405 method not allowed"));
    }
    HttpResponse module =
        HttpResponse::bytes(200, kRuntimeModuleType, std::string(webkitRuntimeModule()));
    // Keeps WebKit from storing the module, so each load gets the text held by the running
    // program.
    setHeader(module.headers, "Cache-Control", "no-store");
    return answerNow(request, methodName, std::move(module));
  }
  // Compared after the runtime module's own path, so whatever else lies under the prefix gets a
  // 404 and never reaches the asset handler.
  if (path.substr(0, kReservedPrefix.size()) == kReservedPrefix) {
    return answerNow(request, methodName, HttpResponse::text(404, "404 page not found"));
  }
  // The handler may open files and take the service's locks: off the main thread. The
  // request object stays on the main thread; the worker only carries the pointer.
  auto* waiting = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  // A copy for the worker, which then does not touch this object's members.
  RequestHandler assets = environment_.assets;
  tasks_.run([assets, host = std::move(parsed).value(), waiting] {
    // Shared, because std::function needs a copyable callable; through the pointer the completion
    // can still move the response out.
    std::shared_ptr<HttpResponse> response;
    try {
      response = std::make_shared<HttpResponse>(assets(host));
    } catch (...) {
      response = std::make_shared<HttpResponse>(HttpResponse::text(500, "internal server error"));
    }
    // The completion takes its own copy, since `host` belongs to the work's closure and may be
    // gone when the completion runs.
    std::string method = host.method;
    return std::function<void()>([waiting, response, method] {
      finishSchemeRequest(waiting, method, std::move(*response));
      g_object_unref(waiting);
    });
  });
}

Status openInDefaultBrowser(const std::string& url) {
  GdkDisplay* display = gdk_display_get_default();
  GObjectPtr<GdkAppLaunchContext> launch;
  if (display != nullptr) {
    launch = GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    // Drops the variables from the launched program's environment only; this process and its web
    // processes keep them.
    for (const std::string& name : variablesChosenHere()) {
      g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(launch.get()), name.c_str());
    }
  }
  GError* error = nullptr;
  if (!launchDefaultForUri(url, G_APP_LAUNCH_CONTEXT(launch.get()), &error)) {
    // Without any handler for web addresses GIO answers "Operation not supported" (or "not
    // found"); the page tells the host what to set up, so that case has a message of its own.
    const bool noBrowser = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    // The missing browser is tested first, so its message wins over GIO's own text. The text is
    // copied before g_clear_error frees it.
    std::string message = noBrowser          ? "no browser is set up to open the address"
                          : error != nullptr ? error->message
                                             : "cannot open the address";
    g_clear_error(&error);
    return makeError(message);
  }
  return {};
}

}  // namespace lumaro::shell
