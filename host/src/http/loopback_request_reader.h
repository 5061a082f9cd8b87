// Reading requests on a loopback connection: receiving bytes, finding and checking the head
// (its Host among them), then framing the body; refusals and "100 Continue" are queued.
#pragma once

#include <optional>
#include <string>

#include "http_request_parser.h"
#include "loopback_connection.h"

namespace lumaro {

// The Host header values a server on 127.0.0.1:<port> accepts.
struct LoopbackHosts {
  explicit LoopbackHosts(uint16_t port);
  std::string byAddress;  // "127.0.0.1:<port>"
  std::string byName;     // "localhost:<port>"
};

// Refuses a request without exactly one Host header naming this server.
std::optional<RequestFault> checkHost(const HttpRequest& request, const LoopbackHosts& hosts);

enum class ReadStep {
  NeedInput,     // the request is not all there yet
  AnswerQueued,  // a refusal, or "100 Continue", waits to be written
  Ready,         // a whole request is in `ready`
};

// Takes the next request from the connection's buffered input.
ReadStep readRequest(Connection& c, const RequestLimits& limits, const LoopbackHosts& hosts,
                     RequestHead& ready);

enum class Receive {
  More,     // bytes arrived (or the call was interrupted): read the input again
  Drained,  // nothing more to read now
  Closed,   // closed by the client, or a socket error
};

// Receives what the socket holds, after dropping the input already taken.
Receive receiveInput(Connection& c);

}  // namespace lumaro
