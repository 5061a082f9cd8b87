// Facts about the running program that the diagnostics list beside the machine's: the window
// toolkit's versions, the display, the renderer. Noted once by whoever knows them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumaro {

// Sets a fact (a later note of the same name replaces it).
void noteHostFact(const std::string& name, const std::string& value);
// The facts in the order they were first noted.
std::vector<std::pair<std::string, std::string>> hostFacts();

}  // namespace lumaro
