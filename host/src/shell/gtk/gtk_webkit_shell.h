// The GTK 4 + WebKitGTK 6.0 backend of the window shell (shell.h): the desktop program.
#pragma once

#include <memory>

#include "result.h"
#include "shell.h"

namespace lumaro::shell {

// The desktop program's backend. Registers the single instance while being created.
Result<std::unique_ptr<Application>> newGtkWebKitApplication(ApplicationSettings settings);

}  // namespace lumaro::shell
