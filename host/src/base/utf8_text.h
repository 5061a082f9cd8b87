// Text that must be valid UTF-8 before it is encoded as JSON (messages sent to the page).
#pragma once

#include <string>
#include <string_view>

namespace lumaro {

// The text with every byte sequence that is not well-formed UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace lumaro
