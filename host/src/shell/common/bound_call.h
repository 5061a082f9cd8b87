// The call envelope shared by both shell backends: the page sends
// {"name": "<qualified name>", "args": [...]} and gets {"result": ...} or {"error": "..."}.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bound_service.h"
#include "result.h"

namespace lumaro::shell {

struct CallRequest {
  std::string name;
  nlohmann::json args;  // always an array
};

// Objects and arrays may nest this deep in a message from the page.
inline constexpr int kMaxMessageDepth = 64;

// Decodes one JSON message from the page; text that is not JSON, or nests deeper than
// kMaxMessageDepth, gives a discarded value. Depth is checked before any value is built, so
// no nesting reaches a recursive step.
nlohmann::json parsePageMessage(std::string_view text);

// Decodes the JSON text of a call request.
Result<CallRequest> parseCallRequest(std::string_view text);
// The same for a message already decoded by parsePageMessage; its arguments are moved out.
Result<CallRequest> callRequestFrom(nlohmann::json message);

struct CallReply {
  bool failed = false;
  nlohmann::json payload;  // {"result": value} or {"error": message}
};

// Runs the request on the service. Never throws: argument errors and unknown names come
// back as failed replies with the service's message.
CallReply runCall(const BoundService& service, const CallRequest& request);

CallReply failedReply(const std::string& message);

// JSON text of a reply or answer; bytes that are not UTF-8 (a path in an error message, say)
// become U+FFFD instead of failing the whole answer.
std::string jsonText(const nlohmann::json& value);

}  // namespace lumaro::shell
