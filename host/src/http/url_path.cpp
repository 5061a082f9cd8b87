/*
 * Two independent passes over URL path text: one undoes escapes, the other resolves the path's
 * elements. cleanPath does not decode, so "%2E%2E" is an ordinary element to it unless
 * percentDecode has run first.
 */
#include "url_path.h"

#include <vector>

namespace lumaro {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must exist: in "a%4" the '%' is at 1, and 1 + 2 reaches the size 3.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a '/'. Output is not decoded again, so "%252F" yields "%2F".
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // With nothing left to drop, ".." is ignored: "/a/../../b" becomes "/b".
      if (!elements.empty()) elements.pop_back();
      continue;
    }
    elements.push_back(element);
  }
  std::string cleaned;
  for (auto element : elements) cleaned.append("/").append(element);
  return cleaned.empty() ? "/" : cleaned;
}

}  // namespace lumaro
