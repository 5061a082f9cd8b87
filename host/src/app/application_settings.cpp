/*
 * Gathers what the shell needs from the host core into one settings value.
 */
#include "application_settings.h"

#include "host_request_handler.h"

namespace lumaro {

shell::ApplicationSettings applicationSettings(const HostCore& core) {
  shell::ApplicationSettings app;
  app.name = applicationName;
  app.description = applicationDescription;
  app.identifier = applicationIdentifier;
  app.service = std::make_shared<const shell::BoundService>(core.bound);
  app.assets = core.requestHandler;
  app.pageOnly = isMediaPath;
  app.logRequests = false;
  // The callback holds a plain pointer, so the core's service must outlive it; the flush comes
  // last to include the quitting line.
  DesktopService* service = core.service.get();
  app.onShutdown = [service] {
    service->Shutdown();
    hostLog("shutdown", "quitting");
    if (auto log = installedHostLog()) log->flush();
  };
  return app;
}

}  // namespace lumaro
