/*
 * Builds a request handler that answers from memory. The bundle is copied once into PageFiles,
 * which the handler's copies share and never change, so requests need no lock. A request path is
 * cleaned, stripped of its leading slash and looked up; the index is the fallback and the only
 * answer given the policy header.
 */
#include "page_handler.h"

#include <map>
#include <string_view>

#include "byte_ranges.h"
#include "content_types.h"
#include "url_path.h"

namespace lumaro {

namespace {

constexpr std::string_view kIndexName = "index.html";
constexpr std::string_view kIndexType = "text/html; charset=utf-8";

// The bundle's files as shareable buffers, each copied once when the handler is built, so
// that responses can hold on to them without copying per request.
struct PageFiles {
  std::map<std::string, ServedContent, std::less<>> files;
  ServedContent index;
};

ServedContent contentOf(std::string_view data, std::string contentType) {
  ServedContent content;
  content.contentType = std::move(contentType);
  content.size = static_cast<int64_t>(data.size());
  content.memory = std::make_shared<const std::string>(data);
  return content;
}

}  // namespace

Result<RequestHandler> spaHandler(const EmbeddedTree& tree) { return spaHandler(tree, ""); }

std::string pageContentSecurityPolicy(const std::string& serviceOrigin) {
  // The origin is inserted as it stands into connect-src, so it must hold no space or semicolon,
  // which would start another source or directive.
  return "default-src 'self'; script-src 'self' blob:; style-src 'self'; img-src 'self' blob:; "
         "media-src 'self' blob:; connect-src 'self' " +
         serviceOrigin +
         "; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
}

Result<RequestHandler> spaHandler(const EmbeddedTree& tree, std::string policy) {
  const EmbeddedFile* index = tree.find(kIndexName);
  if (index == nullptr) return makeError("page bundle has no index.html");

  auto pages = std::make_shared<PageFiles>();
  for (const auto& [name, file] : tree.files()) {
    // The index is kept out of the map because it has its own content type and headers.
    if (name == kIndexName) continue;
    pages->files.emplace(name, contentOf(file.data, contentTypeForName(name)));
  }
  pages->index = contentOf(index->data, std::string(kIndexType));

  std::shared_ptr<const PageFiles> shared = std::move(pages);
  HeaderList indexHeaders;
  // An empty policy means no header at all, which is how the one-argument overload works.
  if (!policy.empty()) indexHeaders.emplace_back("Content-Security-Policy", std::move(policy));
  return RequestHandler([shared, indexHeaders](const HttpRequest& request) {
    std::string name = cleanPath("/" + request.path).substr(1);
    // Asking for "index.html" by name falls through to the last line, so it carries the same
    // headers as "/".
    if (!name.empty() && name != kIndexName) {
      auto it = shared->files.find(name);
      if (it != shared->files.end()) return serveContent(request, it->second);
    }
    return serveContent(request, shared->index, indexHeaders);
  });
}

}  // namespace lumaro
