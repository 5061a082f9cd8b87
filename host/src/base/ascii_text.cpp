/*
 * Compares and trims text byte by byte, independently of the C locale, so bytes outside A to Z are
 * never folded. Equality is a prefix match between strings of the same length.
 */
#include "ascii_text.h"

namespace lumaro {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
bool isOws(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithIgnoreCase(a, b);
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // Keeps text[i] in range below. An empty prefix matches any text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  }
  return true;
}

std::string_view trimOws(std::string_view text) {
  while (!text.empty() && isOws(text.front())) text.remove_prefix(1);
  while (!text.empty() && isOws(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowerFirstWord(std::string text) {
  // The second character must be a lower-case letter, so "A file" keeps its capital.
  if (text.size() > 1 && isUpperAscii(text[0]) && isLowerAscii(text[1]))
    text[0] = lowerAscii(text[0]);
  return text;
}

}  // namespace lumaro
