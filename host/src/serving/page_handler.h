// The page handler: the files of the embedded page bundle, with the index page for every
// other path.
#pragma once

#include "embedded_files.h"
#include "http_types.h"
#include "result.h"

namespace lumaro {

// Page handler over the embedded bundle tree; fails when the tree has no index.html.
// Paths naming a bundle file get that file (content type by extension, byte ranges);
// every other path gets the index page as "text/html; charset=utf-8".
Result<RequestHandler> spaHandler(const EmbeddedTree& tree);
// The same, with the header "Content-Security-Policy" set to `policy` on the index page.
Result<RequestHandler> spaHandler(const EmbeddedTree& tree, std::string policy);

// The page's content security policy: scripts, styles and everything else from the page's own
// origin (the runtime module included), requests to the online service at `serviceOrigin`,
// media and the capture worklet also from in-memory (blob:) addresses; no plug-ins, no
// framing, forms and the base address only to the page's origin.
std::string pageContentSecurityPolicy(const std::string& serviceOrigin);

}  // namespace lumaro
