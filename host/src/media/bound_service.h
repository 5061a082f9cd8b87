// Operations the page can call by qualified name ("host.DesktopService.PrepareResources"),
// with positional JSON arguments and a JSON result.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace lumaro {

class DesktopService;

using BoundOperation = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;

class BoundService {
 public:
  void add(std::string qualifiedName, BoundOperation operation);
  // Runs the named operation; unknown names and argument errors come back as errors.
  Result<nlohmann::json> call(const std::string& qualifiedName, const nlohmann::json& args) const;
  bool has(const std::string& qualifiedName) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, BoundOperation> operations_;
};

// Package name under which the host's service is registered.
inline constexpr const char* kBoundPackage = "host";

// Binds PrepareResources, PreparationProgress and ReleaseResources of the service.
BoundService bindDesktopService(DesktopService& service);

}  // namespace lumaro
