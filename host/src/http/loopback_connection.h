// One client connection of the loopback server: its socket, where it stands, the request
// being read and the answer being written.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_request_parser.h"
#include "http_types.h"
#include "unique_fd.h"

namespace lumaro {

using LoopbackClock = std::chrono::steady_clock;

// Steady-clock nanoseconds, the unit of every time stamp a connection keeps.
int64_t nowNanos();

// Where a connection stands, for the time-outs and the choice of one to close.
enum class Phase : int {
  Reading,  // waiting for (the rest of) a request
  Idle,     // kept alive, no request under way
  Busy,     // a worker serves it, or its answer is being made
  Writing,  // the answer waits for the client to read
};

// A handler's answer still to come, shared with its responder.
struct PendingAnswer {
  std::mutex mutex;  // guards the fields below
  std::optional<HttpResponse> answer;
  bool parked = false;  // the worker left; the responder re-arms the connection
};

// At most one worker serves a connection at a time: it is registered with EPOLLONESHOT and
// re-armed only when its worker is done with it.
struct Connection {
  Connection(UniqueFd fd, std::shared_ptr<const UniqueFd> poll)
      : socket(std::move(fd)), epoll(std::move(poll)) {}

  // Held by the worker serving the connection. The one-shot hand-off through epoll already
  // orders these accesses; the uncontended lock makes that ordering visible to race detectors.
  std::mutex turn;
  UniqueFd socket;
  const std::shared_ptr<const UniqueFd> epoll;  // kept open for late responders

  // Read by the sweep without the turn.
  std::atomic<Phase> phase{Phase::Reading};
  std::atomic<int64_t> phaseSince{0};  // steady-clock nanoseconds
  std::atomic<bool> evicted{false};    // shut down by the server; the worker closes it

  std::string input;
  size_t inputStart = 0;
  size_t headScanned = 0;  // bytes after inputStart already searched for a head's end
  bool firstLineSeen = false;
  int64_t requestStarted = 0;       // first byte of the request under way; 0 when none is
  std::optional<RequestHead> head;  // parsed, waiting for its body
  bool continueSent = false;

  // The request whose answer is owed.
  std::shared_ptr<PendingAnswer> pending;
  RequestHead answering;  // framing of that request (no body)

  std::string outHead;
  size_t outHeadSent = 0;
  std::vector<BodySegment> outBody;
  size_t outIndex = 0;
  int64_t outPosition = 0;  // within outBody[outIndex]
  bool closeAfterOutput = false;
  bool owedUntilFlushed = false;  // counted in the server's answers still owed
  int64_t lastWrite = 0;          // when the latest write of output began; 0 before any
  int64_t writeProgress = 0;      // when the output was queued or a write last moved bytes

  bool hasOutput() const { return outHeadSent < outHead.size() || outIndex < outBody.size(); }
  void clearOutput() {
    outHead.clear();
    outHeadSent = 0;
    outBody.clear();
    outIndex = 0;
    outPosition = 0;
  }
};

// Registers the connection again for one event of `events` (EPOLLONESHOT is added).
void rearm(const UniqueFd& epoll, Connection& connection, uint32_t events);

// Marks where the connection stands while its worker is away from it. Reading counts from
// the request's first byte (for a new connection, its acceptance); Idle from the start of the
// last write of its answer (the client may hold the answer before the worker gets here), so a
// connection that went idle before another was accepted counts as older; Writing from the
// last write that moved bytes (or the queueing of the answer, if none has yet), so a client
// that takes nothing stays stalled since then however often its worker looks.
void park(Connection& connection, Phase phase);

}  // namespace lumaro
