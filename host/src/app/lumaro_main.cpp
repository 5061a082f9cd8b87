// The desktop program: one window with the page, on GTK 4 and WebKitGTK 6.0.
#include <glib.h>

#include <atomic>

#include "application_settings.h"
#include "gtk_webkit_shell.h"
#include "shell.h"
#include "startup.h"

namespace {

// Published once the window exists; read by the second-launch callback.
std::atomic<lumaro::shell::Window*> mainWindow{nullptr};

void onSecondInstance() {
  lumaro::shell::Window* window = mainWindow.load();
  if (window == nullptr) return;
  window->restore();
  window->focus();
}

}  // namespace

int main() {
  using namespace lumaro;

  // The log comes first because the failStartup() calls below also record their message through
  // it.
  std::shared_ptr<HostLog> log = startHostLog("lumaro", "");
  // This has to run before startHost() and the web view create anything, since the creation mask
  // affects new files only and is inherited by child processes.
  Status kept = keepProgramFilesPrivate(
      programFolders(g_get_user_data_dir(), g_get_user_cache_dir(), g_get_user_state_dir()));
  if (!kept) failStartup(kept.error());
  auto folder = mediaCacheFolder(g_get_user_cache_dir());
  if (!folder) failStartup(folder.error());
  auto core = startHost(*folder, embeddedPageBundle());
  if (!core) failStartup(core.error());

  shell::ApplicationSettings app = applicationSettings(*core);
  // The callback reads mainWindow, which is still null here, so a second launch that arrives
  // before the window exists does nothing.
  app.onSecondInstance = onSecondInstance;

  auto application = shell::newGtkWebKitApplication(std::move(app));
  if (!application) failStartup(application.error());
  // Leaves with status 0 before any window is created, so mainWindow stays null.
  if ((*application)->handedOver()) return 0;

  shell::WindowSettings window;
  window.title = applicationName;
  window.width = 1440;
  window.height = 960;
  window.minWidth = 1024;
  window.minHeight = 720;
  window.startUrl = "/";
  window.background = {9, 11, 18, 255};
  window.permissions = {{shell::PermissionKind::Microphone, shell::PermissionState::Granted}};
  window.autoplayWithoutGesture = true;

  auto created = (*application)->createWindow(window);
  if (!created) failStartup(created.error());
  // The pointer is borrowed, which is why it is withdrawn as soon as run() returns.
  mainWindow.store(*created);

  Status ran = (*application)->run();
  // Cleared before the result is checked, so both the error path and the normal return leave no
  // pointer behind while the program shuts down.
  mainWindow.store(nullptr);
  if (!ran) failStartup(ran.error());
  return 0;
}
