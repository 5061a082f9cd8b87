// The page's own origin in the desktop program, and how other addresses are treated.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace lumaro::shell {

inline constexpr const char* kAppScheme = "lumaro";
inline constexpr const char* kAppOrigin = "lumaro://localhost";

// The app-origin URL of a path ("/" -> "lumaro://localhost/").
std::string appUrl(std::string_view path);

// True when the URL is on the app origin (scheme and host compared without case; no
// port, no user information).
bool isOnAppOrigin(std::string_view url);

// True for an absolute http or https URL with a host.
bool isWebUrl(std::string_view url);

// Where a navigation of the page may go.
enum class NavigationVerdict {
  Stay,            // the app origin: load it in the view
  OpenExternally,  // http(s): hand it to the default browser, keep the view where it is
  Refuse,          // anything else
};
NavigationVerdict classifyNavigation(std::string_view url);

// Accepts only http and https URLs for opening in the default browser.
Status checkExternalUrl(std::string_view url);

// What the page may ask the shell to open: an http or https URL (the default browser), or
// a file URL of an existing folder (the file manager; the diagnostics archive's folder).
// Files are never opened: their default application could run them.
Status checkOpenableUrl(std::string_view url);

}  // namespace lumaro::shell
