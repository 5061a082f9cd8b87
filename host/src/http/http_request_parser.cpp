/*
 * Parses in two steps that keep no position of their own. parseRequestHead starts again from the
 * first byte on each call, takes the request line, then header fields up to the blank line, and
 * lets finishHead settle framing and keep-alive once the fields are known. parseRequestBody then
 * relies on the chunked and contentLength values set there, so it must follow a Complete head.
 * Helpers report a refusal as an optional RequestFault, which fail() turns into a Failed result.
 * mayHoldHeadEnd is a cheap test for whether parsing the head is worth another try.
 */
#include "http_request_parser.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "ascii_text.h"
#include "chunked_body.h"
#include "url_path.h"

namespace lumaro {

namespace {

bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also matches the terminating NUL of its string, so without the first test a NUL byte
  // would count as a token character.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// Splits off the next line (without its LF or CRLF); false when no line end is there yet.
bool takeLine(std::string_view& data, std::string_view& line) {
  size_t end = data.find('\n');
  if (end == std::string_view::npos) return false;
  line = data.substr(0, end);
  // At most one CR is taken off. Another one stays in the line and is refused by the later checks.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  data.remove_prefix(end + 1);
  return true;
}

// Calls fn for each comma-separated element of a header value, trimmed, empty ones skipped.
template <class Fn>
void forEachListElement(std::string_view value, Fn fn) {
  while (true) {
    size_t comma = value.find(',');
    std::string_view element = trimOws(value.substr(0, comma));
    if (!element.empty()) fn(element);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// Builds a fresh HeadParse, so a head that was partly filled in before the refusal is dropped.
HeadParse fail(RequestFault fault) {
  HeadParse parse;
  parse.state = ParseState::Failed;
  parse.fault = std::move(fault);
  return parse;
}

HeadParse fail(int status, std::string message) {
  return fail(RequestFault{status, std::move(message)});
}

bool parseDecimal(std::string_view text, int64_t& value) {
  // Eighteen digits stay below 10^18, which fits int64_t, so the loop cannot overflow. Leading
  // zeros count towards the limit, and a sign or a comma fails the digit test.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Blank lines before a request line are ignored (RFC 9112, section 2.2).
std::string_view skipBlankLines(std::string_view data) {
  while (data.substr(0, 2) == "\r\n" || data.substr(0, 1) == "\n") {
    data.remove_prefix(data.front() == '\r' ? 2 : 1);
  }
  return data;
}

// A head whose end is not there yet: still to come, or refused once past the limit.
HeadParse incompleteHead(size_t total, const RequestLimits& limits) {
  // Counts everything received, including the unfinished line. With the default limit, 65536 bytes
  // without a head end still wait for more and 65537 are refused.
  if (total > limits.maxHead) return fail(431, "request header too large");
  return HeadParse{};
}

// "HTTP/1.<minor>"; other major versions are refused.
std::optional<RequestFault> parseVersion(std::string_view version, RequestHead& head) {
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9') {
    return RequestFault{400, "malformed request line"};
  }
  // The shape is checked first, so "HTTP/2.0" gets 505 while "HTTP/x" gets 400. Any minor digit is
  // accepted; "HTTP/1.9" is later treated like 1.1.
  if (version[5] != '1') return RequestFault{505, "http version not supported"};
  head.minorVersion = version[7] - '0';
  return std::nullopt;
}

// An origin-form target: the decoded path and the raw query.
std::optional<RequestFault> parseTarget(std::string_view target, HttpRequest& request) {
  if (target.empty() || target.front() != '/') {
    return RequestFault{400, "unsupported request target"};
  }
  for (char c : target) {
    // The cast keeps bytes from 0x80 up out of the range: as a signed char they would be negative
    // and count as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return RequestFault{400, "malformed request line"};
    }
  }
  // The query is cut off before decoding, so an encoded question mark stays in the path:
  // "/a%3Fb?x=1" gives path "/a?b" and query "x=1".
  size_t question = target.find('?');
  auto path = percentDecode(target.substr(0, question));
  if (!path) return RequestFault{400, "malformed url path"};
  request.path = std::move(*path);
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  return std::nullopt;
}

// "<method> <target> <version>", with single spaces.
std::optional<RequestFault> parseRequestLine(std::string_view line, RequestHead& head) {
  const RequestFault malformed{400, "malformed request line"};
  size_t firstSpace = line.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the target two characters from 4
  // and the version from 7. A third space anywhere is refused below.
  size_t secondSpace = line.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos ||
      line.find(' ', secondSpace + 1) != std::string_view::npos) {
    return malformed;
  }
  std::string_view method = line.substr(0, firstSpace);
  std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  if (!isToken(method)) return malformed;
  if (auto fault = parseVersion(line.substr(secondSpace + 1), head)) return fault;
  if (auto fault = parseTarget(target, head.request)) return fault;
  head.request.method = std::string(method);
  return std::nullopt;
}

// "<name>: <value>"; folded lines (obsolete line folding) are refused.
std::optional<RequestFault> parseHeaderField(std::string_view line, HeaderList& headers) {
  const RequestFault malformed{400, "malformed header field"};
  // front() needs a non-empty line; parseRequestHead stops at the blank line before it gets here.
  if (line.front() == ' ' || line.front() == '\t') return malformed;
  size_t colon = line.find(':');
  // Whitespace before the colon is not a token character, so "Name : x" is refused, as is an empty
  // name.
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return malformed;
  std::string_view value = trimOws(line.substr(colon + 1));
  for (char c : value) {
    if (c == '\0' || c == '\r' || c == '\n') return malformed;
  }
  headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return std::nullopt;
}

// Checks the framing fields and the connection options once all fields are known.
HeadParse finishHead(HeadParse parse, const RequestLimits& limits) {
  RequestHead& head = parse.head;
  const HeaderList& headers = head.request.headers;
  bool sawLength = false;
  bool sawEncoding = false;
  // HTTP/1.1 connections persist unless "close" is given; HTTP/1.0 ones need an explicit
  // "keep-alive".
  head.keepAlive = head.minorVersion >= 1;
  for (const auto& [name, value] : headers) {
    if (equalsIgnoreCase(name, "Content-Length")) {
      int64_t length = 0;
      if (!parseDecimal(value, length)) return fail(400, "invalid content length");
      // Repeated equal lengths are accepted, different ones refused. Two fields "5" and "5" pass,
      // but a single "5, 5" already failed in parseDecimal.
      if (sawLength && length != head.contentLength) return fail(400, "invalid content length");
      head.contentLength = length;
      sawLength = true;
    } else if (equalsIgnoreCase(name, "Transfer-Encoding")) {
      // A second Transfer-Encoding field is refused even if it says "chunked" again, as is a list
      // such as "gzip, chunked".
      if (sawEncoding || !equalsIgnoreCase(trimOws(value), "chunked")) {
        return fail(501, "transfer encoding not supported");
      }
      sawEncoding = true;
    } else if (equalsIgnoreCase(name, "Connection")) {
      forEachListElement(value, [&](std::string_view option) {
        if (equalsIgnoreCase(option, "close")) head.keepAlive = false;
        if (equalsIgnoreCase(option, "keep-alive") && head.minorVersion == 0) head.keepAlive = true;
      });
    } else if (equalsIgnoreCase(name, "Expect")) {
      if (!equalsIgnoreCase(trimOws(value), "100-continue")) return fail(417, "expectation failed");
      head.expectContinue = head.minorVersion >= 1;
    }
  }
  // A length and an encoding together make the framing ambiguous.
  if (sawEncoding && (sawLength || head.minorVersion == 0)) return fail(400, "invalid framing");
  head.chunked = sawEncoding;
  // Tests the declared length before any of the body is taken. For a chunked request contentLength
  // is still 0 here.
  if (head.contentLength > static_cast<int64_t>(limits.maxBody)) {
    return fail(413, "request body too large");
  }
  parse.state = ParseState::Complete;
  return parse;
}

}  // namespace

HeadParse parseRequestHead(std::string_view data, const RequestLimits& limits) {
  const size_t total = data.size();
  std::string_view rest = skipBlankLines(data);
  std::string_view line;
  HeadParse parse;
  RequestHead& head = parse.head;
  bool first = true;
  while (true) {
    if (!takeLine(rest, line)) return incompleteHead(total, limits);
    // Tested before the line is parsed, so an oversized line gets 431 whatever it contains. The
    // count includes skipped blank lines and the line end.
    if (total - rest.size() > limits.maxHead) return fail(431, "request header too large");
    if (first) {
      if (auto fault = parseRequestLine(line, head)) return fail(*fault);
      first = false;
      continue;
    }
    if (line.empty()) break;
    if (auto fault = parseHeaderField(line, head.request.headers)) return fail(*fault);
  }
  // Offset of the first body byte within data, since skipped blank lines are part of the count.
  head.length = total - rest.size();
  return finishHead(std::move(parse), limits);
}

BodyParse parseRequestBody(std::string_view data, RequestHead& head, const RequestLimits& limits) {
  if (head.chunked) return parseChunkedBody(data, head, limits);
  BodyParse parse;
  auto length = static_cast<size_t>(head.contentLength);
  // Nothing is consumed until the whole body is there, so the next call must pass the body from
  // its start again, unlike the chunked case. Without a declared length the body completes at
  // once, empty.
  if (data.size() < length) return parse;
  head.request.body.assign(data.substr(0, length));
  parse.consumed = length;
  parse.state = ParseState::Complete;
  return parse;
}

bool mayHoldHeadEnd(std::string_view data, size_t from) {
  // Steps back two bytes because a head end can straddle two reads. If 10 bytes were seen ending
  // in LF CR and an LF arrives, the match starts at 8. Leading blank lines match as well, so true
  // is no proof of a complete head.
  for (size_t i = from >= 2 ? from - 2 : 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    if (i + 1 < data.size() && data[i + 1] == '\n') return true;
    if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') return true;
  }
  return false;
}

}  // namespace lumaro
