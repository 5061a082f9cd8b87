#include "bound_call.h"

#include <exception>

#include "utf8_text.h"

namespace lumaro::shell {

Result<CallRequest> parseCallRequest(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return makeError("invalid call request");
  auto name = message.find("name");
  if (name == message.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return makeError("invalid call request: missing operation name");
  }
  auto args = message.find("args");
  if (args == message.end()) return CallRequest{name->get<std::string>(), nlohmann::json::array()};
  if (!args->is_array()) return makeError("invalid call request: args must be an array");
  return CallRequest{name->get<std::string>(), *args};
}

CallReply failedReply(const std::string& message) {
  // The reply is encoded as JSON, which needs valid UTF-8; a message quoting bytes from
  // outside must still reach the page rather than fail the encoding.
  return CallReply{true, nlohmann::json{{"error", validUtf8(message)}}};
}

std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CallReply runCall(const BoundService& service, const CallRequest& request) {
  // The bound operations report their own errors as values; an exception escaping one of
  // them must still not end the worker thread, and with it the program.
  try {
    Result<nlohmann::json> result = service.call(request.name, request.args);
    if (!result) return failedReply(result.error());
    return CallReply{false, nlohmann::json{{"result", std::move(result).value()}}};
  } catch (const nlohmann::json::exception&) {
    return failedReply("invalid arguments");
  } catch (const std::exception&) {
    return failedReply("internal error");
  }
}

}  // namespace lumaro::shell
