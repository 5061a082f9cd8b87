/*
 * Times one PrepareResources call on the steady clock, which is read again before the result is
 * checked, so the checks are not part of the time.
 */
#include "timed_preparation.h"

#include "processes.h"

namespace bench {

double timePreparation(lumaro::DesktopService& service, const SyntheticPackage& package,
                       const std::string& token) {
  Clock::time_point start = Clock::now();
  auto result = service.PrepareResources(package.sessionId, package.contentHash, token);
  double seconds = secondsSince(start);
  if (!result) fail("preparation failed: " + result.error());
  if (result->size() != package.assets.size()) fail("preparation returned too few assets");
  return seconds;
}

}  // namespace bench
