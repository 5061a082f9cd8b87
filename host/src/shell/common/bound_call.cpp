#include "bound_call.h"

#include <exception>

#include "utf8_text.h"

namespace lumaro::shell {

namespace {

// A pass over the text that builds nothing and stops at the first level past the limit.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth_ <= kMaxMessageDepth; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_ <= kMaxMessageDepth; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

}  // namespace

nlohmann::json parsePageMessage(std::string_view text) {
  DepthCheck check;
  if (!nlohmann::json::sax_parse(text, &check, nlohmann::json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false)) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

Result<CallRequest> parseCallRequest(std::string_view text) {
  return callRequestFrom(parsePageMessage(text));
}

Result<CallRequest> callRequestFrom(nlohmann::json message) {
  if (!message.is_object()) return makeError("invalid call request");
  auto name = message.find("name");
  if (name == message.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return makeError("invalid call request: missing operation name");
  }
  auto args = message.find("args");
  if (args == message.end()) return CallRequest{name->get<std::string>(), nlohmann::json::array()};
  if (!args->is_array()) return makeError("invalid call request: args must be an array");
  return CallRequest{name->get<std::string>(), std::move(*args)};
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
