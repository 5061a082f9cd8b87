// Creating folders with their missing parents.
#pragma once

#include <sys/types.h>

#include <string>

#include "result.h"

namespace lumaro {

// Creates `path` and its missing parents with `mode`; an existing directory is fine.
Status makeDirectories(const std::string& path, mode_t mode);

}  // namespace lumaro
