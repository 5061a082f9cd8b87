// The page handler's path cleaning and lookup: any request path, raw or percent-encoded,
// is cleaned to a rooted path without empty, "." or ".." elements that never climbs above
// the root, and is answered with the bundle file of that name or with the index page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_files.h"
#include "fuzz_check.h"
#include "page_handler.h"
#include "url_path.h"

namespace {

using namespace lumaro;

constexpr std::string_view kIndex = "<!doctype html><title>index</title>";

const EmbeddedTree& bundle() {
  static const EmbeddedTree tree = [] {
    EmbeddedTree t;
    t.add("index.html", kIndex);
    t.add("favicon.png", "\x89PNG-icon");
    t.add("assets/index-a1.js", "console.log(1)");
    t.add("assets/deep/x.css", "body{}");
    t.add("a b%.txt", "odd name");
    return t;
  }();
  return tree;
}

const RequestHandler& handler() {
  static const RequestHandler built = [] {
    Result<RequestHandler> made = spaHandler(bundle());
    FUZZ_CHECK(made.ok());
    return *made;
  }();
  return built;
}

std::vector<std::string_view> elements(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

void checkCleaned(std::string_view raw, const std::string& cleaned) {
  FUZZ_CHECK(cleaned.starts_with("/"));
  FUZZ_CHECK(cleaned == "/" || !cleaned.ends_with("/"));
  FUZZ_CHECK(cleaned.find("//") == std::string::npos);
  std::vector<std::string_view> kept = elements(std::string_view(cleaned).substr(1));
  for (std::string_view element : kept) {
    FUZZ_CHECK(cleaned == "/" || (!element.empty() && element != "." && element != ".."));
  }
  FUZZ_CHECK(cleanPath(cleaned) == cleaned);
  // What is kept is a subsequence of the ordinary elements of the input.
  if (cleaned == "/") return;
  size_t next = 0;
  for (std::string_view element : elements(raw)) {
    if (next < kept.size() && element == kept[next]) ++next;
  }
  FUZZ_CHECK(next == kept.size());
}

std::string bodyOf(const HttpResponse& response) {
  BodyReader reader(response.body);
  std::string out(static_cast<size_t>(reader.remaining()), '\0');
  FUZZ_CHECK(reader.read(out.data(), static_cast<int64_t>(out.size())) ==
             static_cast<int64_t>(out.size()));
  return out;
}

void checkAnswer(const std::string& requestPath) {
  HttpRequest request;
  request.method = "GET";
  request.path = requestPath;
  HttpResponse response = handler()(request);
  FUZZ_CHECK(response.status == 200);
  const std::string body = bodyOf(response);

  std::string name = cleanPath("/" + requestPath).substr(1);
  const EmbeddedFile* file = name == "index.html" ? nullptr : bundle().find(name);
  const std::string* type = findHeader(response.headers, "Content-Type");
  FUZZ_CHECK(type != nullptr);
  if (file != nullptr) {
    FUZZ_CHECK(body == file->data);
  } else {
    FUZZ_CHECK(body == kIndex);
    FUZZ_CHECK(*type == "text/html; charset=utf-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool encoded = input.ConsumeBool();
  const std::string raw = input.ConsumeRemainingBytesAsString();

  checkCleaned(raw, cleanPath(raw));
  checkAnswer(raw);
  if (encoded) {
    // As the loopback server hands it over: the request target's path, percent-decoded.
    std::optional<std::string> decoded = percentDecode(raw);
    if (decoded) {
      checkCleaned(*decoded, cleanPath(*decoded));
      checkAnswer(*decoded);
    }
  }
  return 0;
}
