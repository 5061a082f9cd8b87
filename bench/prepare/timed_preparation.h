// One timed PrepareResources of a synthetic package, for the benchmark's runs.
#pragma once

#include <string>

#include "audio_cache.h"
#include "synthetic_package.h"

namespace bench {

// Seconds taken; throws when the preparation fails or returns another number of assets.
double timePreparation(lumaro::DesktopService& service, const SyntheticPackage& package,
                       const std::string& token);

}  // namespace bench
