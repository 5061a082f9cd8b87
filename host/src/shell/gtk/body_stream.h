// A GInputStream over a response body: memory and file segments read one after the other
// (files with pread from their open descriptor, never read whole). WebKit reads it to its
// end, so it yields exactly the body's bytes, e.g. only the requested byte range.
#pragma once

#include <gio/gio.h>

#include <vector>

#include "http_types.h"

namespace lumaro::shell {

// A new stream (full reference) over the segments.
GInputStream* newBodyStream(std::vector<BodySegment> segments);

}  // namespace lumaro::shell
