/*
 * Records which phase a connection is in and since when, and re-arms its one-shot epoll
 * registration. The server parks before it arms, because another worker may take the connection as
 * soon as it is armed.
 */
#include "loopback_connection.h"

#include <sys/epoll.h>

namespace lumaro {

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             LoopbackClock::now().time_since_epoch())
      .count();
}

void rearm(const UniqueFd& epoll, Connection& connection, uint32_t events) {
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.ptr = &connection;
  ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, connection.socket.get(), &event);
}

void park(Connection& connection, Phase phase) {
  int64_t now = nowNanos();
  if (phase == Phase::Reading) {
    if (connection.requestStarted == 0) connection.requestStarted = now;
    connection.phaseSince.store(connection.requestStarted);
  } else if (phase == Phase::Idle && connection.lastWrite != 0) {
    connection.phaseSince.store(connection.lastWrite);
  } else if (phase == Phase::Writing && connection.writeProgress != 0) {
    connection.phaseSince.store(connection.writeProgress);
  } else {
    connection.phaseSince.store(now);
  }
  // Stored after phaseSince, so a sweep that sees the new phase cannot pair it with the previous
  // phase's time.
  connection.phase.store(phase);
}

}  // namespace lumaro
