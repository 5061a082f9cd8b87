// The page runtime module each backend serves at kRuntimeModulePath (a backend's own module
// lives in its folder; the loopback backend's is here). Each exports
//   call(qualifiedName, args) -> Promise<result>   (rejects with Error(host message))
//   openUrl(url) -> Promise<void>
//   clearSiteStorage() -> Promise<void>   (the web view's local storage, on disk included;
//                                          nothing in the loopback shell)
#pragma once

#include <string_view>

namespace lumaro::shell {

// Loopback shell: POSTs to the shell's reserved paths.
std::string_view loopbackRuntimeModule();

inline constexpr const char* kRuntimeModuleType = "text/javascript; charset=utf-8";

}  // namespace lumaro::shell
