// The call-request parser of both shell backends over any text: it never crashes, however
// deep the nesting; what it accepts is what a plain JSON decoding gives; and it refuses a
// JSON call only when that nests deeper than the limit.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bound_call.h"
#include "fuzz_check.h"

namespace {

// Deepest nesting of objects and arrays in JSON text, counted without building anything.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lumaro::Result<lumaro::shell::CallRequest> call = lumaro::shell::parseCallRequest(text);
  const int depth = nestingDepth(text);
  if (call) {
    FUZZ_CHECK(depth <= lumaro::shell::kMaxMessageDepth);
    FUZZ_CHECK(!call->name.empty());
    FUZZ_CHECK(call->args.is_array());
    nlohmann::json plain = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(plain.is_object());
    FUZZ_CHECK(plain["name"] == call->name);
    FUZZ_CHECK(plain.value("args", nlohmann::json::array()) == call->args);
    return 0;
  }
  FUZZ_CHECK(call.error().starts_with("invalid call request"));
  if (depth > lumaro::shell::kMaxMessageDepth) return 0;
  // Shallow enough: a refusal must be the plain decoding's.
  nlohmann::json plain = nlohmann::json::parse(text, nullptr, false);
  if (!plain.is_object()) return 0;
  auto name = plain.find("name");
  auto args = plain.find("args");
  FUZZ_CHECK(name == plain.end() || !name->is_string() || name->get<std::string>().empty() ||
             (args != plain.end() && !args->is_array()));
  return 0;
}
