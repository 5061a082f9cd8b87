// The desktop backend: a GtkApplication (single instance by its identifier on the session
// bus) with one window holding the web view of the app origin.
#include "gtk_webkit_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "accessibility_without_bus.h"
#include "app_origin.h"
#include "close_question.h"
#include "gobject_ptr.h"
#include "host_facts.h"
#include "host_log.h"
#include "software_rendering.h"
#include "web_context.h"

namespace lumaro::shell {
namespace {

// How long quitting waits for bound calls and page requests still running.
constexpr std::chrono::milliseconds kWorkerDrainLimit{800};
// How long closing the window waits for the page's script to take the question.
constexpr std::chrono::milliseconds kCloseAnswerLimit{3000};

std::string hexColour(const Rgba& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

class GtkShellWindow : public Window {
 public:
  GtkShellWindow(AppWebContext& web, GtkApplication* application, WindowSettings settings)
      : web_(web), settings_(std::move(settings)) {
    window_ = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(window_, settings_.title.c_str());
    gtk_window_set_default_size(window_, settings_.width, settings_.height);
    gtk_widget_set_size_request(GTK_WIDGET(window_), settings_.minWidth, settings_.minHeight);
    paintBackground();
    // Cleared by GTK when the window is destroyed (closing it), so no call reaches a dead
    // window afterwards.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    showView(web_.newView(viewOptions(false)));
  }

  ~GtkShellWindow() override {
    if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
    if (window_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      gtk_window_destroy(window_);
    }
  }

  void present() {
    if (window_ != nullptr) gtk_window_present(window_);
  }
  void restore() override {
    if (window_ != nullptr) gtk_window_unminimize(window_);
  }
  void focus() override { present(); }

  // An automation session drives only views created as controlled by automation: the
  // first request replaces the window's ordinary view by such a view.
  WebKitWebView* viewForAutomation() {
    if (window_ == nullptr) return nullptr;
    if (!webkit_web_view_is_controlled_by_automation(view_.get())) {
      showView(web_.newView(viewOptions(true)));
    }
    return view_.get();
  }

 private:
  ViewOptions viewOptions(bool automation) const {
    return ViewOptions{settings_.permissions, settings_.autoplayWithoutGesture,
                       settings_.background, automation};
  }

  void showView(GObjectPtr<WebKitWebView> view) {
    if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
    view_ = std::move(view);
    // The view asks to be closed (an automation session ending): close the window with it.
    g_signal_connect(view_.get(), "close", G_CALLBACK(onViewClose), this);
    gtk_window_set_child(window_, GTK_WIDGET(view_.get()));
    webkit_web_view_load_uri(view_.get(), appUrl(settings_.startUrl).c_str());
  }

  // The close button (or the view asking to close) first asks the page, which may hold a
  // running broadcast; the window closes once the page agrees or fails to answer.
  static gboolean onCloseRequest(GtkWindow*, gpointer self) {
    auto& window = *static_cast<GtkShellWindow*>(self);
    if (window.closeQuestion_.allowed() || !window.view_) return FALSE;
    window.closeQuestion_.ask(window.view_.get());
    return TRUE;
  }

  static void onViewClose(WebKitWebView* view, gpointer self) {
    auto& window = *static_cast<GtkShellWindow*>(self);
    if (window.window_ != nullptr && view == window.view_.get()) gtk_window_close(window.window_);
  }

  // The window's own background shows before the page paints.
  void paintBackground() {
    auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string rule =
        "window.lumaro-window { background-color: " + hexColour(settings_.background) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                               GTK_STYLE_PROVIDER(css.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_add_css_class(GTK_WIDGET(window_), "lumaro-window");
  }

  AppWebContext& web_;
  WindowSettings settings_;
  GtkWindow* window_ = nullptr;  // owned by GTK's window list while open
  GObjectPtr<WebKitWebView> view_;
  CloseQuestion closeQuestion_{kCloseAnswerLimit, [this] {
                                 if (window_ != nullptr) gtk_window_close(window_);
                               }};
};

class GtkWebKitApplication : public Application {
 public:
  explicit GtkWebKitApplication(ApplicationSettings settings) : settings_(std::move(settings)) {}

  ~GtkWebKitApplication() override {
    window_.reset();
    web_.reset();
  }

  Status start() {
    g_set_prgname(settings_.identifier.c_str());
    g_set_application_name(settings_.name.c_str());
    if (!g_application_id_is_valid(settings_.identifier.c_str())) {
      return makeError("invalid application identifier");
    }
    rendering_ = chooseRenderingForThisMachine();
    disableAccessibilityWithoutSessionBus();
    if (!gtk_init_check()) return makeError("cannot open a display");
    noteToolkit();
    app_ = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(settings_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      // No usable session bus (or the name cannot be had): run as a lone, non-unique
      // instance rather than not at all.
      g_clear_error(&error);
      app_ = GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(settings_.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
      if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
        std::string message = std::string("cannot start the application: ") + error->message;
        g_clear_error(&error);
        return makeError(message);
      }
    }
    if (g_application_get_is_remote(G_APPLICATION(app_.get()))) {
      handOver();
      return {};
    }
    g_signal_connect(app_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(app_.get(), "shutdown", G_CALLBACK(onShutdown), this);

    web_ = std::make_unique<AppWebContext>(WebEnvironment{settings_.service, settings_.assets,
                                                          openInDefaultBrowser,
                                                          rendering_.webHardwareAcceleration});
    return {};
  }

  bool handedOver() const override { return handedOver_; }

  Result<Window*> createWindow(const WindowSettings& settings) override {
    if (handedOver_ || !web_) return makeError("the application is not running here");
    if (window_) return makeError("the application has only one window");
    window_ = std::make_unique<GtkShellWindow>(*web_, app_.get(), settings);
    GtkShellWindow* window = window_.get();
    web_->setAutomationViewProvider([window] { return window->viewForAutomation(); });
    return static_cast<Window*>(window_.get());
  }

  Status run() override {
    if (handedOver_) return {};
    guint terminate = g_unix_signal_add(SIGTERM, onTerminationSignal, this);
    guint interrupt = g_unix_signal_add(SIGINT, onTerminationSignal, this);
    int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    g_source_remove(terminate);
    g_source_remove(interrupt);
    // The shutdown hook has run; calls and requests it cut short still hold the service.
    if (web_ && !web_->waitForWorkers(kWorkerDrainLimit)) {
      // Something ignores the cancellation; the cache is consistent on disk (files are
      // published by rename), so leave without tearing down what it still uses.
      std::fflush(nullptr);
      _exit(status == 0 ? 0 : 1);
    }
    if (status != 0) return makeError("application ended with status " + std::to_string(status));
    return {};
  }

 private:
  // The running instance gets an activation (running a remote application sends it and
  // flushes the bus); this process then exits.
  void handOver() {
    handedOver_ = true;
    g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  }

  // The versions and the display for the diagnostics and the log.
  void noteToolkit() {
    std::string gtk = std::to_string(gtk_get_major_version()) + "." +
                      std::to_string(gtk_get_minor_version()) + "." +
                      std::to_string(gtk_get_micro_version());
    std::string webkit = std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." +
                         std::to_string(webkit_get_micro_version());
    GdkDisplay* display = gdk_display_get_default();
    std::string kind = display != nullptr ? G_OBJECT_TYPE_NAME(display) : "none";
    std::string renderer = rendering_.gtkRenderer.empty() ? "gtk's choice" : rendering_.gtkRenderer;
    if (!rendering_.webHardwareAcceleration) renderer += ", web view without acceleration";
    if (rendering_.windowWithoutGl) renderer += ", window without opengl";
    noteHostFact("gtk", gtk);
    noteHostFact("webkitgtk", webkit);
    noteHostFact("display", kind);
    noteHostFact("renderer", renderer);
    hostLog("startup", "gtk " + gtk + ", webkitgtk " + webkit + ", display " + kind +
                           ", renderer " + renderer);
  }

  // A session ending (or Ctrl+C in a terminal) quits like closing the window: the shutdown
  // hook runs.
  static gboolean onTerminationSignal(gpointer self) {
    g_application_quit(G_APPLICATION(static_cast<GtkWebKitApplication*>(self)->app_.get()));
    return G_SOURCE_CONTINUE;
  }

  static void onActivate(GApplication*, gpointer self) {
    auto& app = *static_cast<GtkWebKitApplication*>(self);
    // The first activation is this launch's own; later ones come from second launches.
    if (!app.activated_) {
      app.activated_ = true;
      if (app.window_) app.window_->present();
      return;
    }
    if (app.settings_.onSecondInstance) app.settings_.onSecondInstance();
  }

  static void onShutdown(GApplication*, gpointer self) {
    auto& app = *static_cast<GtkWebKitApplication*>(self);
    if (app.settings_.onShutdown) app.settings_.onShutdown();
  }

  ApplicationSettings settings_;
  RenderingChoice rendering_;
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<AppWebContext> web_;
  std::unique_ptr<GtkShellWindow> window_;
  bool handedOver_ = false;
  bool activated_ = false;
};

}  // namespace

Result<std::unique_ptr<Application>> newGtkWebKitApplication(ApplicationSettings settings) {
  if (!settings.service || !settings.assets) return makeError("shell settings incomplete");
  auto app = std::make_unique<GtkWebKitApplication>(std::move(settings));
  TRY(app->start());
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace lumaro::shell
