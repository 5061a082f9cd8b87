/*
 * Builds the table of operations the page can call, each a closure that checks its arguments,
 * calls the service and turns the outcome into JSON. The closures hold the service by reference,
 * so it must outlive the table and its copies.
 */
#include "bound_operations.h"

#include "audio_cache.h"
#include "bound_arguments.h"
#include "preparation_log.h"

namespace lumaro {

using nlohmann::json;

BoundOperations bindDesktopService(DesktopService& service) {
  BoundOperations bound;
  bound[qualifiedOperation("PrepareResources")] = [&service](const json& args) -> Result<json> {
    const std::string name = "PrepareResources";
    const json& list = *TRY(argumentsOf(name, args, 3));
    int64_t sessionId = TRY(int64Argument(name, list, 0, "sessionId"));
    std::string contentHash = TRY(stringArgument(name, list, 1, "contentHash"));
    std::string token = TRY(stringArgument(name, list, 2, "token"));

    PreparationRecord record(service, sessionId, contentHash, token);
    Result<PreparedMedia> outcome = service.PrepareResources(sessionId, contentHash, token);
    // Must come before the TRY below, which moves the outcome away and returns early on an error;
    // here the record sees success and failure alike.
    record.finish(outcome);
    PreparedMedia prepared = TRY(std::move(outcome));
    // Starting from an object makes an empty result {} rather than null.
    json result = json::object();
    for (const auto& [id, url] : prepared) result[id] = url;
    return result;
  };
  bound[qualifiedOperation("PreparationProgress")] = [&service](const json& args) -> Result<json> {
    TRY(argumentsOf("PreparationProgress", args, 0));
    ResourceProgress progress = service.PreparationProgress();
    return json{{"completed", progress.Completed}, {"total", progress.Total}};
  };
  bound[qualifiedOperation("ReleaseResources")] = [&service](const json& args) -> Result<json> {
    TRY(argumentsOf("ReleaseResources", args, 0));
    service.ReleaseResources();
    return json(nullptr);
  };
  return bound;
}

}  // namespace lumaro
