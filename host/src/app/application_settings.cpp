/*
 * Copies the program's constants and a started host's parts into shell settings, with a shutdown
 * hook that holds the service by unowned pointer.
 */
#include "application_settings.h"

namespace lumaro {

shell::ApplicationSettings applicationSettings(const HostCore& core) {
  shell::ApplicationSettings app;
  app.name = applicationName;
  app.description = applicationDescription;
  app.identifier = applicationIdentifier;
  app.service = core.bound;
  app.assets = core.requestHandler;
  app.logRequests = false;
  DesktopService* service = core.service.get();
  app.onShutdown = [service] { service->Shutdown(); };
  return app;
}

}  // namespace lumaro
