// The page runtime module of the desktop program (runtime_module.h): it posts JSON text to the
// web view's script message handler and awaits its reply.
#pragma once

#include <string_view>

namespace lumaro::shell {

// Name of the WebKit script message handler the desktop runtime posts to.
inline constexpr const char* kScriptHandlerName = "lumaroShell";

std::string_view webkitRuntimeModule();

}  // namespace lumaro::shell
