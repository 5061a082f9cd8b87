/*
 * Keeps a small process-wide list of name and value pairs behind one mutex, so any thread may note
 * or read facts. A vector with a linear search keeps the order of first noting, which a sorted map
 * would lose.
 */
#include "host_facts.h"

#include <mutex>

namespace lumaro {

namespace {

std::mutex factsMutex;  // guards facts
std::vector<std::pair<std::string, std::string>> facts;

}  // namespace

void noteHostFact(const std::string& name, const std::string& value) {
  std::lock_guard lock(factsMutex);
  for (auto& [known, text] : facts) {
    if (known == name) {
      // Replaced in place, so the fact keeps its original position.
      text = value;
      return;
    }
  }
  facts.emplace_back(name, value);
}

// Returns a copy made under the lock, so the caller can go through it while other threads note
// facts.
std::vector<std::pair<std::string, std::string>> hostFacts() {
  std::lock_guard lock(factsMutex);
  return facts;
}

}  // namespace lumaro
