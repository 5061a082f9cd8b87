/*
 * Turns the JSON argument list of a page call into typed values, with errors that name the
 * operation. Call argumentsOf first: the readers index the list without a bounds check and rely on
 * its length having been verified.
 */
#include "bound_arguments.h"

#include <limits>

#include "bound_operations.h"

namespace lumaro {

using nlohmann::json;

namespace {

const char* kOrdinals[] = {"first", "second", "third"};

}  // namespace

// Positional arguments of one call; a null argument list counts as none.
Result<const json*> argumentsOf(const std::string& operation, const json& args, size_t arity) {
  // Static because the caller receives a pointer to it; otherwise the pointer refers to args and
  // lives only as long as args does.
  static const json kNone = json::array();
  const json* list = args.is_null() ? &kNone : &args;
  if (!list->is_array()) return makeError(operation + " expects its arguments as a list");
  if (list->size() != arity) {
    return makeError(operation + " expects " + std::to_string(arity) + " argument" +
                     (arity == 1 ? "" : "s") + ", got " + std::to_string(list->size()));
  }
  return list;
}

Result<int64_t> int64Argument(const std::string& operation, const json& args, size_t index,
                              const char* name) {
  const json& value = args[index];
  // The JSON library keeps large positive integers as unsigned, so 9223372036854775808 is an
  // integer yet exceeds the int64_t maximum by one and is refused. Negative values skip that
  // comparison, and 1.0 fails as a float.
  bool fits = value.is_number_integer() &&
              (!value.is_number_unsigned() ||
               value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  if (!fits) {
    return makeError(std::string(kOrdinals[index]) + " argument of " + operation + " (" + name +
                     ") must be a 64-bit integer");
  }
  return value.get<int64_t>();
}

Result<std::string> stringArgument(const std::string& operation, const json& args, size_t index,
                                   const char* name) {
  const json& value = args[index];
  if (!value.is_string()) {
    return makeError(std::string(kOrdinals[index]) + " argument of " + operation + " (" + name +
                     ") must be a string");
  }
  return value.get<std::string>();
}

std::string qualifiedOperation(const char* operation) {
  return std::string(kBoundPackage) + ".DesktopService." + operation;
}

}  // namespace lumaro
