/*
 * Checks whole ids and content hashes against one regex built during static initialization.
 */
#include "media_records.h"

#include <regex>

namespace lumaro {

namespace {

const std::regex assetIdPattern("^[a-f0-9]{64}$");

}  // namespace

bool matchesAssetIdPattern(const std::string& id) { return std::regex_match(id, assetIdPattern); }

}  // namespace lumaro
