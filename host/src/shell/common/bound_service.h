// The bound service the shell offers the page: operations called by qualified name
// ("host.DesktopService.PrepareResources") with positional JSON arguments, each giving a JSON
// result or an error. The shell knows nothing of what they do; the program fills the table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace lumaro::shell {

using BoundOperation = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;

class BoundService {
 public:
  BoundService() = default;
  // The operations under their qualified names, as a plain table (implicit: a table of the
  // host's operations is the service).
  BoundService(std::map<std::string, BoundOperation> operations);

  void add(std::string qualifiedName, BoundOperation operation);
  // Runs the named operation; unknown names and argument errors come back as errors.
  Result<nlohmann::json> call(const std::string& qualifiedName, const nlohmann::json& args) const;
  bool has(const std::string& qualifiedName) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, BoundOperation> operations_;
};

}  // namespace lumaro::shell
