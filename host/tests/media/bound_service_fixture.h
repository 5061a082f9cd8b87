// The fixture of the bound operations' tests: the desktop service's operations bound as the page
// calls them, by their qualified names, over a ServiceFixture.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "bound_operations.h"
#include "service_fixture.h"

namespace lumaro::testing {

class BoundServiceFixture : public ServiceFixture {
 protected:
  static inline const std::string kPrepare = "host.DesktopService.PrepareResources";
  static inline const std::string kProgress = "host.DesktopService.PreparationProgress";
  static inline const std::string kRelease = "host.DesktopService.ReleaseResources";
  static inline const std::string kSignIn = "host.DesktopService.RecordSignIn";
  static inline const std::string kAppend = "host.DesktopService.AppendSessionLog";
  static inline const std::string kExport = "host.DesktopService.ExportDiagnostics";

  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    bound = bindDesktopService(*service);
  }

  // The operation's answer; an error when no operation has that name.
  Result<nlohmann::json> run(const std::string& name, const nlohmann::json& args) {
    auto found = bound.find(name);
    if (found == bound.end()) return makeError("no operation " + name);
    return found->second(args);
  }

  BoundOperations bound;
};

}  // namespace lumaro::testing
