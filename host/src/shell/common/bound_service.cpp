/*
 * Keeps the operations in one map by qualified name and runs the requested one on the caller's
 * thread, with no lock of its own.
 */
#include "bound_service.h"

namespace lumaro::shell {

BoundService::BoundService(std::map<std::string, BoundOperation> operations)
    : operations_(std::move(operations)) {}

void BoundService::add(std::string qualifiedName, BoundOperation operation) {
  // A name already present gets the new operation in place of the old.
  operations_[std::move(qualifiedName)] = std::move(operation);
}

std::vector<std::string> BoundService::names() const {
  std::vector<std::string> names;
  for (const auto& [name, operation] : operations_) names.push_back(name);
  return names;
}

bool BoundService::has(const std::string& qualifiedName) const {
  return operations_.count(qualifiedName) != 0;
}

Result<nlohmann::json> BoundService::call(const std::string& qualifiedName,
                                          const nlohmann::json& args) const {
  auto found = operations_.find(qualifiedName);
  if (found == operations_.end()) return makeError("unknown bound operation " + qualifiedName);
  // An exception from the operation passes through; runCall turns it into a failed reply.
  return found->second(args);
}

}  // namespace lumaro::shell
