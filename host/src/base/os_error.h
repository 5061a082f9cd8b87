// Readable operating-system errors: "open /path: permission denied".
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace lumaro {

// The errno text with a lower-case first letter ("no space left on device").
std::string errnoText(int err);

// "<operation> <path>: <errno text>".
Error osError(std::string_view operation, std::string_view path, int err);

}  // namespace lumaro
