#include "http_request_parser.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "ascii_text.h"
#include "url_path.h"

namespace lumaro {

namespace {

bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

std::string_view trimOws(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits off the next line (without its LF or CRLF); false when no line end is there yet.
bool takeLine(std::string_view& data, std::string_view& line) {
  size_t end = data.find('\n');
  if (end == std::string_view::npos) return false;
  line = data.substr(0, end);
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

HeadParse fail(int status, std::string message) {
  HeadParse parse;
  parse.state = ParseState::Failed;
  parse.fault = RequestFault{status, std::move(message)};
  return parse;
}

bool parseDecimal(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Checks the framing fields and the connection options once all fields are known.
HeadParse finishHead(HeadParse parse, const RequestLimits& limits) {
  RequestHead& head = parse.head;
  const HeaderList& headers = head.request.headers;
  bool sawLength = false;
  bool sawEncoding = false;
  head.keepAlive = head.minorVersion >= 1;
  for (const auto& [name, value] : headers) {
    if (equalsIgnoreCase(name, "Content-Length")) {
      int64_t length = 0;
      if (!parseDecimal(value, length)) return fail(400, "invalid content length");
      if (sawLength && length != head.contentLength) return fail(400, "invalid content length");
      head.contentLength = length;
      sawLength = true;
    } else if (equalsIgnoreCase(name, "Transfer-Encoding")) {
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
  if (head.contentLength > static_cast<int64_t>(limits.maxBody)) {
    return fail(413, "request body too large");
  }
  parse.state = ParseState::Complete;
  return parse;
}

}  // namespace

HeadParse parseRequestHead(std::string_view data, const RequestLimits& limits) {
  const size_t total = data.size();
  std::string_view rest = data;
  // Blank lines before a request line are ignored (RFC 9112, section 2.2).
  while (rest.substr(0, 2) == "\r\n" || rest.substr(0, 1) == "\n") {
    rest.remove_prefix(rest.front() == '\r' ? 2 : 1);
  }
  auto tooLarge = [&] { return total - rest.size() > limits.maxHead; };
  auto incomplete = [&]() -> HeadParse {
    if (total > limits.maxHead) return fail(431, "request header too large");
    return HeadParse{};
  };

  std::string_view line;
  if (!takeLine(rest, line)) return incomplete();
  if (tooLarge()) return fail(431, "request header too large");

  HeadParse parse;
  RequestHead& head = parse.head;
  size_t firstSpace = line.find(' ');
  size_t secondSpace = line.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos ||
      line.find(' ', secondSpace + 1) != std::string_view::npos) {
    return fail(400, "malformed request line");
  }
  std::string_view method = line.substr(0, firstSpace);
  std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::string_view version = line.substr(secondSpace + 1);
  if (!isToken(method)) return fail(400, "malformed request line");
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9') {
    return fail(400, "malformed request line");
  }
  if (version[5] != '1') return fail(505, "http version not supported");
  head.minorVersion = version[7] - '0';

  if (target.empty() || target.front() != '/') return fail(400, "unsupported request target");
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return fail(400, "malformed request line");
  }
  size_t question = target.find('?');
  auto path = percentDecode(target.substr(0, question));
  if (!path) return fail(400, "malformed url path");
  head.request.method = std::string(method);
  head.request.path = std::move(*path);
  if (question != std::string_view::npos)
    head.request.query = std::string(target.substr(question + 1));

  while (true) {
    if (!takeLine(rest, line)) return incomplete();
    if (tooLarge()) return fail(431, "request header too large");
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return fail(400, "malformed header field");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
      return fail(400, "malformed header field");
    }
    std::string_view value = trimOws(line.substr(colon + 1));
    for (char c : value) {
      if (c == '\0' || c == '\r' || c == '\n') return fail(400, "malformed header field");
    }
    head.request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  head.length = total - rest.size();
  return finishHead(std::move(parse), limits);
}

BodyParse parseRequestBody(std::string_view data, RequestHead& head, const RequestLimits& limits) {
  BodyParse parse;
  if (!head.chunked) {
    auto length = static_cast<size_t>(head.contentLength);
    if (data.size() < length) return parse;
    head.request.body.assign(data.substr(0, length));
    parse.consumed = length;
    parse.state = ParseState::Complete;
    return parse;
  }

  using Stage = ChunkedProgress::Stage;
  ChunkedProgress& progress = head.chunks;
  std::string& body = head.request.body;
  std::string_view rest = data;
  auto take = [&](size_t count) {
    rest.remove_prefix(count);
    progress.raw += count;
    progress.scanned = 0;
  };
  auto failed = [&](int status, const char* message) {
    parse.state = ParseState::Failed;
    parse.fault = RequestFault{status, message};
    return parse;
  };
  auto pending = [&] {
    parse.consumed = data.size() - rest.size();
    return parse;
  };
  // Finds the next line end, looking only at bytes not looked at before; npos when there
  // is none yet (the bytes seen are remembered).
  auto lineEnd = [&]() -> size_t {
    size_t end = rest.find('\n', std::min(progress.scanned, rest.size()));
    if (end == std::string_view::npos) progress.scanned = rest.size();
    return end;
  };

  while (true) {
    switch (progress.stage) {
      case Stage::Size: {
        size_t end = lineEnd();
        size_t lineLength = end == std::string_view::npos ? rest.size() : end;
        if (lineLength > limits.maxChunkLine) return failed(400, "malformed chunked body");
        if (progress.raw + lineLength + 1 > limits.maxChunkedBody) {
          return failed(413, "request body too large");
        }
        if (end == std::string_view::npos) return pending();
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view size = trimOws(line.substr(0, line.find(';')));
        if (size.empty() || size.size() > 8) return failed(400, "malformed chunked body");
        size_t chunk = 0;
        for (char c : size) {
          int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
          if (digit < 0) return failed(400, "malformed chunked body");
          chunk = chunk * 16 + static_cast<size_t>(digit);
        }
        if (body.size() + chunk > limits.maxBody) return failed(413, "request body too large");
        take(end + 1);
        progress.remaining = chunk;
        progress.stage = chunk == 0 ? Stage::Trailer : Stage::Data;
        break;
      }
      case Stage::Data: {
        size_t count = std::min(progress.remaining, rest.size());
        if (progress.raw + count > limits.maxChunkedBody) {
          return failed(413, "request body too large");
        }
        body.append(rest.substr(0, count));
        take(count);
        progress.remaining -= count;
        if (progress.remaining > 0) return pending();
        progress.stage = Stage::DataEnd;
        break;
      }
      case Stage::DataEnd: {
        if (rest.empty()) return pending();
        if (progress.raw + (rest.front() == '\n' ? 1 : 2) > limits.maxChunkedBody) {
          return failed(413, "request body too large");
        }
        if (rest.front() == '\n') {
          take(1);
        } else if (rest.front() != '\r') {
          return failed(400, "malformed chunked body");
        } else if (rest.size() < 2) {
          return pending();
        } else if (rest[1] != '\n') {
          return failed(400, "malformed chunked body");
        } else {
          take(2);
        }
        progress.stage = Stage::Size;
        break;
      }
      case Stage::Trailer: {
        // Trailer fields are read and dropped, up to the blank line that ends the body;
        // together they may be as large as a head.
        size_t end = lineEnd();
        size_t lineLength = end == std::string_view::npos ? rest.size() : end + 1;
        if (progress.trailer + lineLength > limits.maxHead) {
          return failed(431, "request header too large");
        }
        if (progress.raw + lineLength > limits.maxChunkedBody) {
          return failed(413, "request body too large");
        }
        if (end == std::string_view::npos) return pending();
        bool blank = end == 0 || (end == 1 && rest.front() == '\r');
        progress.trailer += end + 1;
        take(end + 1);
        if (blank) {
          parse.consumed = data.size() - rest.size();
          parse.state = ParseState::Complete;
          return parse;
        }
        break;
      }
    }
  }
}

bool mayHoldHeadEnd(std::string_view data, size_t from) {
  for (size_t i = from >= 2 ? from - 2 : 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    if (i + 1 < data.size() && data[i + 1] == '\n') return true;
    if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') return true;
  }
  return false;
}

}  // namespace lumaro
