/*
 * Decides what may happen with an address the page names: load it in the view, hand it outside, or
 * refuse it. The web and app-origin tests both rest on split, which cuts out the lower-cased
 * scheme and authority, and anything it cannot split counts as neither. The functions keep no
 * state; checkOpenableUrl alone looks beyond the text, asking the file system about a folder.
 */
#include "app_origin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "url_path.h"

namespace lumaro::shell {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct Parts {
  std::string scheme;     // lower case
  std::string authority;  // lower case, empty when the URL has none
  bool hasAuthority = false;
};

// Splits "scheme://authority/rest" far enough to judge the origin.
bool split(std::string_view url, Parts& parts) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  parts.scheme = lowered(scheme);
  std::string_view rest = url.substr(colon + 1);
  // Without "//" the URL still splits, as "mailto:a" does, but hasAuthority stays false and both
  // origin tests turn it down.
  if (rest.substr(0, 2) != "//") return true;
  rest.remove_prefix(2);
  size_t end = rest.find_first_of("/?#");
  parts.authority = lowered(rest.substr(0, end));
  parts.hasAuthority = true;
  return true;
}

}  // namespace

std::string appUrl(std::string_view path) {
  std::string url = kAppOrigin;
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

bool isOnAppOrigin(std::string_view url) {
  Parts parts;
  return split(url, parts) && parts.scheme == kAppScheme && parts.hasAuthority &&
         parts.authority == "localhost";
}

bool isWebUrl(std::string_view url) {
  Parts parts;
  if (!split(url, parts) || (parts.scheme != "http" && parts.scheme != "https")) return false;
  if (!parts.hasAuthority) return false;
  // The host is what follows any user information and precedes any port.
  std::string_view authority = parts.authority;
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return !authority.empty() && authority.front() != ':';
}

NavigationVerdict classifyNavigation(std::string_view url) {
  if (isOnAppOrigin(url)) return NavigationVerdict::Stay;
  if (isWebUrl(url)) return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

Status checkExternalUrl(std::string_view url) {
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the cast
    // lets them pass.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return makeError("invalid address");
  }
  if (!isWebUrl(url)) return makeError("only http and https addresses can be opened");
  return {};
}

Status checkOpenableUrl(std::string_view url) {
  constexpr std::string_view kFileScheme = "file://";
  if (!url.starts_with(kFileScheme)) return checkExternalUrl(url);
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return makeError("invalid address");
  }
  std::optional<std::string> path = percentDecode(url.substr(kFileScheme.size()));
  struct stat info;
  if (!path || !path->starts_with('/') || path->find('\0') != std::string::npos ||
      ::stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return makeError("only folders can be opened");
  }
  return {};
}

}  // namespace lumaro::shell
