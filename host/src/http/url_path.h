// URL path helpers: percent-decoding of a request target's path and lexical cleaning.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaro {

// Decodes %XX escapes; nullopt when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

// Lexical cleaning of a rooted path: collapses repeated slashes, drops "." elements, resolves
// ".." elements (never above the root) and drops a trailing slash. Always begins with "/".
std::string cleanPath(std::string_view path);

}  // namespace lumaro
