// The origin of the remote game service, fixed at build time (CMake cache variable
// LUMARO_SERVICE_URL, checked at configuration: an origin without path or trailing slash).
#pragma once

namespace lumaro {

#ifndef LUMARO_SERVICE_URL
#error "LUMARO_SERVICE_URL must be defined by the build"
#endif

inline constexpr const char* serviceBaseUrl = LUMARO_SERVICE_URL;

}  // namespace lumaro
