/*
 * Turns a connection's buffered bytes into whole requests in two stages: readHead parses and
 * checks a head and stores it in the connection, then readRequest frames the body that follows.
 * Either stage can run out of input and go on in a later call, so all progress is kept in the
 * connection. receiveInput moves the buffer's content, so it must not run while a view of the
 * input is in use.
 */
#include "loopback_request_reader.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "ascii_text.h"
#include "loopback_answer_writer.h"

namespace lumaro {

namespace {

constexpr size_t kReadChunk = size_t{16} * 1024;

enum class HeadStep { NeedInput, Refused, Taken };

// Parses the head once its end is there (or the limit is passed), and once when its first
// line is, to refuse a bad request line early; bytes are searched once.
HeadStep readHead(Connection& c, std::string_view data, const RequestLimits& limits,
                  const LoopbackHosts& hosts) {
  if (data.empty()) return HeadStep::NeedInput;
  // If 100 bytes were searched and 40 more have arrived, the newline search starts at 100 and
  // headScanned becomes 140.
  size_t from = std::min(c.headScanned, data.size());
  bool firstLine = !c.firstLineSeen && data.find('\n', from) != std::string_view::npos;
  c.headScanned = data.size();
  if (!firstLine && data.size() <= limits.maxHead && !mayHoldHeadEnd(data, from)) {
    return HeadStep::NeedInput;
  }
  c.firstLineSeen = c.firstLineSeen || firstLine;
  HeadParse parsed = parseRequestHead(data, limits);
  if (parsed.state == ParseState::Incomplete) return HeadStep::NeedInput;
  std::optional<RequestFault> fault;
  if (parsed.state == ParseState::Failed) fault = parsed.fault;
  // Checked before the head is stored, so a request with a wrong Host never reaches body reading
  // or the handler.
  if (!fault) fault = checkHost(parsed.head.request, hosts);
  if (fault) {
    queueFault(c, *fault);
    return HeadStep::Refused;
  }
  c.inputStart += parsed.head.length;
  // headScanned counts from inputStart, which has just moved past this head, so the search for the
  // next head starts afresh.
  c.headScanned = 0;
  c.firstLineSeen = false;
  c.head = std::move(parsed.head);
  c.continueSent = false;
  return HeadStep::Taken;
}

// Hands the whole request over and forgets the input it came from.
void takeRequest(Connection& c, RequestHead& ready) {
  // Bytes left over belong to a following request and stay buffered. Clearing a used-up input
  // matters because the server takes an empty input with no head as idle.
  if (c.inputStart == c.input.size()) {
    c.input.clear();
    c.inputStart = 0;
  }
  ready = std::move(*c.head);
  c.head.reset();
  c.requestStarted = 0;
}

}  // namespace

LoopbackHosts::LoopbackHosts(uint16_t port)
    : byAddress("127.0.0.1:" + std::to_string(port)), byName("localhost:" + std::to_string(port)) {}

std::optional<RequestFault> checkHost(const HttpRequest& request, const LoopbackHosts& hosts) {
  const std::string* host = nullptr;
  int count = 0;
  for (const auto& [name, value] : request.headers) {
    if (equalsIgnoreCase(name, "Host")) {
      host = &value;
      ++count;
    }
  }
  // Past these two checks there is exactly one Host header, so the pointer is set when it is read
  // below.
  if (count == 0) return RequestFault{400, "missing host header"};
  if (count > 1) return RequestFault{400, "invalid host header"};
  for (const std::string* allowed : {&hosts.byAddress, &hosts.byName}) {
    // The port is part of the comparison: on port 8080, "localhost:8080" matches, while a bare
    // "localhost" gets 421.
    if (equalsIgnoreCase(*host, *allowed)) return std::nullopt;
  }
  return RequestFault{421, "misdirected request"};
}

ReadStep readRequest(Connection& c, const RequestLimits& limits, const LoopbackHosts& hosts,
                     RequestHead& ready) {
  if (!c.head) {
    HeadStep step = readHead(c, std::string_view(c.input).substr(c.inputStart), limits, hosts);
    if (step == HeadStep::NeedInput) return ReadStep::NeedInput;
    if (step == HeadStep::Refused) return ReadStep::AnswerQueued;
  }
  std::string_view data = std::string_view(c.input).substr(c.inputStart);
  BodyParse body = parseRequestBody(data, *c.head, limits);
  if (body.state == ParseState::Failed) {
    queueFault(c, body.fault);
    return ReadStep::AnswerQueued;
  }
  // Advances even when the body is incomplete, so the next call passes on only the bytes after
  // those consumed.
  c.inputStart += body.consumed;
  if (body.state == ParseState::Incomplete) {
    if (!c.head->expectContinue || c.continueSent) return ReadStep::NeedInput;
    // Set once per head, so later calls for the same body ask for input instead of queueing the
    // line again.
    c.continueSent = true;
    c.outHead = "HTTP/1.1 100 Continue\r\n\r\n";
    // The head stays stored, so the next call goes straight on to the body.
    return ReadStep::AnswerQueued;
  }
  takeRequest(c, ready);
  return ReadStep::Ready;
}

Receive receiveInput(Connection& c) {
  if (c.inputStart > 0) {
    c.input.erase(0, c.inputStart);
    c.inputStart = 0;
  }
  char buffer[kReadChunk];
  ssize_t got = ::recv(c.socket.get(), buffer, sizeof buffer, 0);
  if (got > 0) {
    c.input.append(buffer, static_cast<size_t>(got));
    return Receive::More;
  }
  if (got < 0 && errno == EINTR) return Receive::More;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Receive::Drained;
  return Receive::Closed;
}

}  // namespace lumaro
