#include "bound_operations.h"

#include <limits>

#include "audio_cache.h"

namespace lumaro {

namespace {

using nlohmann::json;

const char* kOrdinals[] = {"first", "second", "third"};

// Positional arguments of one call; a null argument list counts as none.
Result<const json*> argumentsOf(const std::string& operation, const json& args, size_t arity) {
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

std::string qualified(const char* operation) {
  return std::string(kBoundPackage) + ".DesktopService." + operation;
}

}  // namespace

BoundOperations bindDesktopService(DesktopService& service) {
  BoundOperations bound;
  bound[qualified("PrepareResources")] = [&service](const json& args) -> Result<json> {
    const std::string name = "PrepareResources";
    const json& list = *TRY(argumentsOf(name, args, 3));
    int64_t sessionId = TRY(int64Argument(name, list, 0, "sessionId"));
    std::string contentHash = TRY(stringArgument(name, list, 1, "contentHash"));
    std::string token = TRY(stringArgument(name, list, 2, "token"));

    PreparedMedia prepared = TRY(service.PrepareResources(sessionId, contentHash, token));
    json result = json::object();
    for (const auto& [id, url] : prepared) result[id] = url;
    return result;
  };
  bound[qualified("PreparationProgress")] = [&service](const json& args) -> Result<json> {
    TRY(argumentsOf("PreparationProgress", args, 0));
    ResourceProgress progress = service.PreparationProgress();
    return json{{"completed", progress.Completed}, {"total", progress.Total}};
  };
  bound[qualified("ReleaseResources")] = [&service](const json& args) -> Result<json> {
    TRY(argumentsOf("ReleaseResources", args, 0));
    service.ReleaseResources();
    return json(nullptr);
  };
  return bound;
}

}  // namespace lumaro
