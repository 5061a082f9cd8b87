/*
 * Escapes a segment byte by byte, so a UTF-8 character of several bytes becomes several escapes:
 * "é" gives "%C3%A9".
 */
#include "path_segment.h"

namespace lumaro {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  // The unsigned type matters: a negative char would index outside the table.
  out += kDigits[c >> 4];
  out += kDigits[c & 0x0f];
}

}  // namespace

std::string escapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  // Dots are unreserved, so the loop below would let these two through; ".." becomes "%2E%2E",
  // while "..." stays as it is.
  if (segment == "." || segment == "..") {
    for (char c : segment) appendEscaped(out, static_cast<unsigned char>(c));
    return out;
  }
  for (char c : segment) {
    auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      out += c;
    } else {
      appendEscaped(out, byte);
    }
  }
  return out;
}

}  // namespace lumaro
