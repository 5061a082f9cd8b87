/*
 * Turns an errno value into text through the generic error category and joins it to the operation
 * and path as one Error.
 */
#include "os_error.h"

#include <system_error>

#include "ascii_text.h"

namespace lumaro {

std::string errnoText(int err) {
  return lowerFirstWord(std::error_code(err, std::generic_category()).message());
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
