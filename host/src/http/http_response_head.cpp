/*
 * Builds the head as one string: status line, the handler's fields, then the framing fields chosen
 * from the status and ResponseFraming, and a blank line. The handler's fields are checked as they
 * are added, and a single unsendable one gives up the whole head. Dates come from a per-thread
 * cache.
 */
#include "http_response_head.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "ascii_text.h"

namespace lumaro {

namespace {

// Date is in the list too, so a handler's own date gives way to the one formatted here and the
// field is not sent twice.
bool isFramingField(const std::string& name) {
  for (const char* framing : {"Content-Length", "Transfer-Encoding", "Connection", "Date"}) {
    if (equalsIgnoreCase(name, framing)) return true;
  }
  return false;
}

// A line break in a value would end the field early and let the rest pass as further fields or as
// the body. A colon in a name would move the point where the value starts.
bool sendable(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// IMF-fixdate of the current second, formatted once per second and thread; names are
// spelled out here because strftime would follow the process locale.
const std::string& currentDate() {
  // One copy per thread needs no lock. The returned reference sees new text once a later call on
  // the same thread falls in another second, so use it at once.
  thread_local time_t cachedSecond = -1;
  thread_local std::string cached;
  time_t now = ::time(nullptr);
  if (now != cachedSecond) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm parts {};
    ::gmtime_r(&now, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    cached = text;
    cachedSecond = now;
  }
  return cached;
}

}  // namespace

const char* reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      // An empty phrase still leaves a valid status line, such as "HTTP/1.1 418 " with its
      // trailing space.
      return "";
  }
}

bool statusHasNoBody(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

std::optional<std::string> formatResponseHead(int status, const HeaderList& headers,
                                              const ResponseFraming& framing) {
  std::string head;
  head.reserve(256);
  head.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reasonPhrase(status));
  head.append("\r\n");
  for (const auto& [name, value] : headers) {
    // Checked before framing fields are skipped, so a malformed field fails the head even if it
    // would have been left out.
    if (!sendable(name, value)) return std::nullopt;
    if (isFramingField(name)) continue;
    head.append(name).append(": ").append(value).append("\r\n");
  }
  // A 204 or 304 thus gets no length, while an empty 200 gets "Content-Length: 0", which tells the
  // client where the answer ends on a kept connection.
  if (!statusHasNoBody(status)) {
    head.append("Content-Length: ").append(std::to_string(framing.contentLength)).append("\r\n");
  }
  // Interim answers such as 100 end after the handler's fields; the final answer that follows
  // carries the date and connection fields.
  if (status >= 200) {
    head.append("Date: ").append(currentDate()).append("\r\n");
    if (!framing.keepAlive) {
      head.append("Connection: close\r\n");
    } else if (framing.announceKeepAlive) {
      head.append("Connection: keep-alive\r\n");
    }
  }
  head.append("\r\n");
  return head;
}

}  // namespace lumaro
