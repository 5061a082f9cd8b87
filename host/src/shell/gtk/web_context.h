// The WebKit side of the desktop program: one web context with the app scheme
// ("lumaro://localhost", secure and CORS-enabled) answered by the host's request handler,
// and the factory of configured web views (bridge, policies, settings).
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "call_pool.h"
#include "gobject_ptr.h"
#include "http_types.h"
#include "script_bridge.h"
#include "shell.h"
#include "task_threads.h"

namespace lumaro::shell {

struct WebEnvironment {
  std::shared_ptr<const BoundService> service;
  RequestHandler assets;
  OpenExternal openExternal;  // main thread; called only with URLs checkOpenableUrl accepts
  // Off on a machine without a GPU (software_rendering.h).
  bool webHardwareAcceleration = true;
};

struct ViewOptions {
  PermissionTable permissions;
  bool autoplayWithoutGesture = false;
  Rgba background;
  bool controlledByAutomation = false;
};

class AppWebContext {
 public:
  // Main thread, once GTK is initialised.
  explicit AppWebContext(WebEnvironment environment);
  AppWebContext(const AppWebContext&) = delete;
  AppWebContext& operator=(const AppWebContext&) = delete;
  ~AppWebContext();

  // A new view (a reference the caller owns, not floating).
  GObjectPtr<WebKitWebView> newView(const ViewOptions& options);

  // Supplies the view an automation session drives (builds with WebDriver support).
  void setAutomationViewProvider(std::function<WebKitWebView*()> provider);

  WebKitWebContext* context() const { return context_.get(); }
  TaskThreads& tasks() { return tasks_; }
  CallPool& calls() { return calls_; }

  // Waits for the host's requests and calls still running; false when `limit` passed.
  bool waitForWorkers(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    if (!calls_.waitIdle(limit)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return tasks_.waitIdle(std::max(left, std::chrono::milliseconds(0)));
  }

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request);

  WebEnvironment environment_;
  TaskThreads tasks_;
  CallPool calls_;
  GObjectPtr<WebKitWebContext> context_;
  std::function<WebKitWebView*()> automationViewProvider_;
};

// The desktop's default-browser opener (g_app_info_launch_default_for_uri).
Status openInDefaultBrowser(const std::string& url);

}  // namespace lumaro::shell
