#include "os_error.h"

#include <cctype>
#include <system_error>

namespace lumaro {

std::string errnoText(int err) {
  std::string text = std::error_code(err, std::generic_category()).message();
  // Lower the capital of the first word only ("Permission denied", not "EOF").
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

Error osError(std::string_view operation, std::string_view path, int err) {
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": ";
  message += errnoText(err);
  return makeError(std::move(message));
}

}  // namespace lumaro
