// The host's operations the page can call by qualified name
// ("host.DesktopService.PrepareResources"), with positional JSON arguments and a JSON result:
// a plain table of names and functions, which the program hands to its window shell.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace lumaro {

class DesktopService;

using BoundOperation = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;
// Operations under their qualified names.
using BoundOperations = std::map<std::string, BoundOperation>;

// Package name under which the host's service is registered.
inline constexpr const char* kBoundPackage = "host";

// PrepareResources, PreparationProgress and ReleaseResources of the service.
BoundOperations bindDesktopService(DesktopService& service);

}  // namespace lumaro
