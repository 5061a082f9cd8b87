// The page runtime module each backend serves at kRuntimeModulePath. Both export
//   call(qualifiedName, args) -> Promise<result>   (rejects with Error(host message))
//   openUrl(url) -> Promise<void>
//   clearSiteStorage() -> Promise<void>   (the web view's local storage, on disk included;
//                                          nothing in the loopback shell)
#pragma once

#include <string_view>

namespace lumaro::shell {

// Name of the WebKit script message handler the desktop runtime posts to.
inline constexpr const char* kScriptHandlerName = "lumaroShell";

// Desktop program: posts JSON text to the script message handler and awaits its reply.
std::string_view webkitRuntimeModule();

// Loopback shell: POSTs to the shell's reserved paths.
std::string_view loopbackRuntimeModule();

inline constexpr const char* kRuntimeModuleType = "text/javascript; charset=utf-8";

}  // namespace lumaro::shell
