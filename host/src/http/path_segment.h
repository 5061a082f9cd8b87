// Percent-encoding of one URL path segment.
#pragma once

#include <string>
#include <string_view>

namespace lumaro {

// Encodes every byte except the unreserved characters (A-Z a-z 0-9 - . _ ~) as %XX, so
// the text stays one segment ("a/b c" -> "a%2Fb%20c"). The segments "." and ".." are
// encoded too, so that no client or server resolves them as path steps.
std::string escapePathSegment(std::string_view segment);

}  // namespace lumaro
