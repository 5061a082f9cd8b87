// The parse of a runtime snapshot body that keeps, of its JSON value, only the members the
// snapshot decoding reads (runtime_snapshot.h): the rest is dropped as it is parsed.
#pragma once

#include <streambuf>

#include <nlohmann/json.hpp>

#include "result.h"

namespace lumaro {

// Parses one JSON value from `input` (whatever follows it is not read) into the tree the whole
// value would give, pruned to the members decodeRuntimeTree reads; a syntax error is
// "invalid runtime snapshot: " and the parser's message, its quoted bytes escaped.
Result<nlohmann::json> parseSnapshotTree(std::streambuf& input);

}  // namespace lumaro
