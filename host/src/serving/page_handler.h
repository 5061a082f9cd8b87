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

}  // namespace lumaro
