// The floor of a one-asset-at-a-time preparation: the per-asset steps alone, with nothing of the
// host around them.
#pragma once

#include <string>
#include <vector>

#include "synthetic_package.h"

namespace bench {

// For each package, its runtime snapshot, then for each asset in turn over one reused
// connection: download into a new temporary file in `folder`, flush it to stable storage, hash
// it back from disk, check the hash against the asset id, rename it to the id. Seconds taken;
// throws on any failure.
double timeFloorLoop(const std::string& baseUrl, const std::string& token,
                     const std::vector<SyntheticPackage>& packages, const std::string& folder);

}  // namespace bench
