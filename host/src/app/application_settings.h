// The application settings both programs give their window shell: the names, the
// single-instance identifier, the bound service, the request handler and the shutdown hook.
#pragma once

#include "shell.h"
#include "startup.h"

namespace lumaro {

// Settings over the started host; the service must outlive the application. Request
// logging is off and there is no second-launch callback: the desktop program adds its own.
shell::ApplicationSettings applicationSettings(const HostCore& core);

}  // namespace lumaro
