/*
 * Finds the extension in the last component of a name, lower-cases it and looks it up in a fixed
 * table.
 */
#include "content_types.h"

#include <array>
#include <cctype>
#include <utility>

namespace lumaro {

namespace {

// Keys are lower-case and have no dot, since they are compared with a lower-cased extension. The
// count must grow with the list: too small fails to compile, too large leaves empty entries at the
// end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes{{
    {"avif", "image/avif"},
    {"css", "text/css; charset=utf-8"},
    {"gif", "image/gif"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

}  // namespace

std::string contentTypeForName(std::string_view name) {
  size_t slash = name.rfind('/');
  // Cutting off the directories first keeps a dot in one from counting: "v1.2/readme" has no
  // extension.
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  // The last dot decides, so "a.min.js" gives "js"; a name ending in a dot has no extension.
  if (dot != std::string_view::npos && dot + 1 < base.size()) {
    std::string extension;
    for (char c : base.substr(dot + 1)) {
      // tolower is undefined for negative values, which a plain char above 0x7F can be.
      extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    for (const auto& [known, type] : kTypes) {
      if (known == extension) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace lumaro
