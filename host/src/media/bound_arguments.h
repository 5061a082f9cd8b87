// Reading the positional JSON arguments of a bound operation, with the errors the page sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace lumaro {

// The argument list of one call, checked to hold `arity` values; null counts as none.
Result<const nlohmann::json*> argumentsOf(const std::string& operation, const nlohmann::json& args,
                                          size_t arity);
// Argument `index` (0 to 2) of the list as a 64-bit integer or a string.
Result<int64_t> int64Argument(const std::string& operation, const nlohmann::json& args,
                              size_t index, const char* name);
Result<std::string> stringArgument(const std::string& operation, const nlohmann::json& args,
                                   size_t index, const char* name);

// "host.DesktopService.<operation>"
std::string qualifiedOperation(const char* operation);

}  // namespace lumaro
