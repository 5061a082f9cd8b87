/*
 * Turns a WebKit scheme request into a plain HttpRequest and an HttpResponse back into WebKit's
 * answer. readSchemeRequest splits the address, decodes the path, copies the headers and drains
 * the body through readBody; a failure there comes back as an error, and the caller still has to
 * answer the request. finishSchemeRequest wraps the response's body segments in a stream and ends
 * the request. The two share no state, so other work can run between them.
 */
#include "scheme_adapter.h"

#include <libsoup/soup.h>

#include <string_view>

#include "body_stream.h"
#include "gobject_ptr.h"

namespace lumaro::shell {
namespace {

// Bodies of the page's own requests are small (the page posts nothing large to its origin).
constexpr gsize kMaxRequestBody = 1 << 20;

// Reads blocks of up to 16 KiB until the stream reports its end with 0. An empty stream gives an
// empty string, not an error.
Result<std::string> readBody(GInputStream* stream) {
  std::string body;
  char chunk[16384];
  while (true) {
    GError* error = nullptr;
    gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (got < 0) {
      g_error_free(error);
      return makeError("request body unreadable");
    }
    if (got == 0) return body;
    // Checked before the append, so the string never grows past the limit: a body of exactly
    // 1048576 bytes passes, one byte more is refused.
    if (body.size() + static_cast<gsize>(got) > kMaxRequestBody) {
      return makeError("request body too large");
    }
    body.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

Result<HttpRequest> readSchemeRequest(WebKitURISchemeRequest* request) {
  HttpRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";

  char* path = nullptr;
  char* query = nullptr;
  // The encoded flag keeps the escapes in both parts, so only the path is decoded, and only once:
  // "/a%20b?q=%20" gives the path "/a b" and the query "q=%20".
  if (!g_uri_split(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr,
                   nullptr, nullptr, nullptr, &path, &query, nullptr, nullptr)) {
    return makeError("invalid request address");
  }
  // Decoding refuses an escaped NUL and broken escapes.
  char* decoded = g_uri_unescape_string(path, nullptr);
  g_free(path);
  if (query != nullptr) out.query = query;
  g_free(query);
  // Tested only after both split strings are freed, so the error return leaks neither.
  if (decoded == nullptr) return makeError("invalid request path");
  out.path = decoded;
  g_free(decoded);
  if (out.path.empty()) out.path = "/";

  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer list) {
          static_cast<HeaderList*>(list)->emplace_back(name, value);
        },
        &out.headers);
  }

  if (GInputStream* raw = webkit_uri_scheme_request_get_http_body(request)) {
    // The getter hands over a reference of its own, which adopt releases on every way out,
    // including the early return inside TRY.
    auto body = GObjectPtr<GInputStream>::adopt(raw);
    out.body = TRY(readBody(body.get()));
  }
  return out;
}

void finishSchemeRequest(WebKitURISchemeRequest* request, const std::string& method,
                         HttpResponse response) {
  bool head = method == "HEAD";
  // Read before the segments are moved out below. The length and the stream must agree, so HEAD
  // gets 0 here and an empty segment list there.
  int64_t length = head ? 0 : response.contentLength();
  std::vector<BodySegment> segments;
  if (!head) segments = std::move(response.body);
  auto stream = GObjectPtr<GInputStream>::adopt(newBodyStream(std::move(segments)));
  auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        soup_status_get_phrase(response.status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The stream's length is the one WebKit uses.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) continue;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // WebKit takes the page's MIME type from the separate content type and the headers the
  // page sees (fetch's response.headers) from the table: both carry the type.
  if (const std::string* type = findHeader(response.headers, "Content-Type")) {
    webkit_uri_scheme_response_set_content_type(answer.get(), type->c_str());
  }
  // Takes the header table over.
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace lumaro::shell
