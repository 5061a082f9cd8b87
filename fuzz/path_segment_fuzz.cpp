// Percent-encoding of a document id as one URL path segment: the result uses only
// unreserved characters and upper-case %XX escapes, decodes back to the input, and stays
// exactly one segment through lexical path cleaning (never empty, ".", ".." or with '/').
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "path_segment.h"
#include "url_path.h"

namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool upperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view segment(reinterpret_cast<const char*>(data), size);
  const std::string encoded = lumaro::escapePathSegment(segment);

  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      FUZZ_CHECK(i + 2 < encoded.size() && upperHex(encoded[i + 1]) && upperHex(encoded[i + 2]));
      i += 2;
    } else {
      FUZZ_CHECK(unreserved(encoded[i]));
    }
  }
  std::optional<std::string> decoded = lumaro::percentDecode(encoded);
  FUZZ_CHECK(decoded && *decoded == segment);
  FUZZ_CHECK(encoded.size() <= 3 * segment.size());

  if (segment.empty()) {
    FUZZ_CHECK(encoded.empty());
    return 0;
  }
  FUZZ_CHECK(encoded != "." && encoded != "..");
  const std::string path = "/admin/game-sessions/1/documents/" + encoded + "/media/x";
  FUZZ_CHECK(lumaro::cleanPath(path) == path);
  return 0;
}
