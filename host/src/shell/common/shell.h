// The window shell: the layer that hosts the page. The host hands it application settings
// (one bound service, the request handler for the page's own requests and which of its paths
// are the page's alone, a shutdown hook, single-instance behaviour) and window settings; a
// backend turns them into a running program. Two backends: GTK 4 + WebKitGTK 6.0 (the desktop
// program, gtk/gtk_webkit_shell.h) and a loopback HTTP server (the developer and test tool, the
// page runs in a normal browser; below).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "bound_service.h"
#include "http_types.h"
#include "result.h"

namespace lumaro::shell {

// Paths the shell answers itself, before the host's request handler sees a request.
inline constexpr const char* kRuntimeModulePath = "/__shell/runtime.js";
inline constexpr const char* kCallPath = "/__shell/call";         // loopback backend
inline constexpr const char* kOpenUrlPath = "/__shell/open-url";  // loopback backend
inline constexpr const char* kOpenedPath = "/__shell/opened";     // loopback backend

// What the page may use beyond the plain web platform. Codes follow the host's
// permission table: kind 0 mapped to state 1 grants the microphone.
enum class PermissionKind : uint8_t { Microphone = 0 };
enum class PermissionState : uint8_t { Denied = 0, Granted = 1 };
using PermissionTable = std::map<PermissionKind, PermissionState>;

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

using PathTest = std::function<bool(const std::string& path)>;

struct ApplicationSettings {
  std::string name;
  std::string description;
  // Reverse-domain identifier; the single-instance key.
  std::string identifier;
  // The one bound service; its operations are callable from the page by qualified name.
  std::shared_ptr<const BoundService> service;
  // Answers every request of the page's origin except the reserved paths.
  RequestHandler assets;
  // True for the paths of `assets` that only the page itself may request (the prepared
  // media): the loopback backend asks for the launch secret on them. None when empty.
  PathTest pageOnly;
  bool logRequests = false;
  // Runs once when the application quits, after the event loop has ended.
  std::function<void()> onShutdown;
  // Runs in the primary instance when the program is launched again.
  std::function<void()> onSecondInstance;
};

struct WindowSettings {
  std::string title;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  std::string startUrl = "/";  // a path of the page's origin
  Rgba background;
  PermissionTable permissions;
  bool autoplayWithoutGesture = false;
};

class Window {
 public:
  virtual ~Window() = default;
  // Un-minimises the window.
  virtual void restore() = 0;
  // Gives the window keyboard focus and brings it to the front.
  virtual void focus() = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  // True when another instance was already running and this launch was handed over to it;
  // the process should then exit with status 0 without creating a window.
  virtual bool handedOver() const = 0;
  // Creates the one window; the application keeps ownership.
  virtual Result<Window*> createWindow(const WindowSettings& settings) = 0;
  // Runs the event loop until the application quits, then the shutdown hook.
  virtual Status run() = 0;
};

struct LoopbackOptions {
  uint16_t port = 0;              // 0 picks a free port
  std::ostream* ready = nullptr;  // receives "listening on http://127.0.0.1:N" once serving
};

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it starts later, so
// that the loopback backend can wait for them. Call first thing in main.
void blockTerminationSignals();

// The loopback backend: serves the page over HTTP on 127.0.0.1 until SIGTERM or SIGINT.
Result<std::unique_ptr<Application>> newLoopbackApplication(ApplicationSettings settings,
                                                            LoopbackOptions options);

}  // namespace lumaro::shell
