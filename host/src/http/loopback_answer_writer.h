// Writing answers on a loopback connection: the head framed for the request it answers, then
// the body from memory (gathered into one sendmsg) and from files (by sendfile).
#pragma once

#include "http_request_parser.h"
#include "http_types.h"
#include "loopback_connection.h"

namespace lumaro {

// Queues the answer to a request of `head`'s method and framing; an answer whose headers
// cannot be sent becomes a 500. HEAD answers, and statuses without a body, send no body.
void queueResponse(Connection& c, const RequestHead& head, HttpResponse response);
// Queues a refusal as plain text; the connection closes once it is sent.
void queueFault(Connection& c, const RequestFault& fault);

enum class Flush { Done, Blocked, Failed };

// Writes queued output until it is all sent (Done), the socket is full (Blocked) or the
// connection fails (Failed).
Flush flush(Connection& c);

}  // namespace lumaro
