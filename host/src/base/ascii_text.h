// ASCII text helpers for protocol names and messages: comparison without regard to case,
// trimming of header white space, and a message's first word in lower case.
#pragma once

#include <string>
#include <string_view>

namespace lumaro {

// Equal when ASCII letters are compared without regard to case (header names, tokens).
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Without the spaces and tabs at either end (HTTP's optional white space).
std::string_view trimOws(std::string_view text);

// Lowers the capital of the first word only: "Permission denied" becomes
// "permission denied", "EOF" stays.
std::string lowerFirstWord(std::string text);

}  // namespace lumaro
