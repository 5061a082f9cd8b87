/*
 * Holds the open connections under one mutex and ends those whose clients stall. Eviction shuts
 * the socket down and counts the entry but leaves it in the map; the worker woken by the shutdown
 * later takes it out through remove. Until then the raw pointer in an epoll event still resolves
 * through find, whose shared pointer keeps the connection alive while it is served.
 */
#include "loopback_connection_table.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace lumaro {

namespace {

int64_t nanos(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

}  // namespace

ConnectionTable::ConnectionTable(const LoopbackServerOptions& options)
    : options_(withDescriptorLimit(options)) {}

LoopbackServerOptions ConnectionTable::withDescriptorLimit(LoopbackServerOptions options) {
  rlimit limit{};
  // With a soft limit of 1024 and maxConnections of 2000 the result is 512; an unlimited or
  // unreadable limit leaves the option as given.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    options.maxConnections =
        std::min<size_t>(options.maxConnections, std::max<size_t>(limit.rlim_cur / 2, 1));
  }
  // With 0, makeRoomLocked would find neither room nor anything to evict in an empty table, so
  // every add would fail.
  options.maxConnections = std::max<size_t>(options.maxConnections, 1);
  return options;
}

bool ConnectionTable::add(std::shared_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (!makeRoomLocked()) return false;
  Connection* raw = connection.get();
  connections_.emplace(raw, std::move(connection));
  return true;
}

std::shared_ptr<Connection> ConnectionTable::find(Connection* raw) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(raw);
  return it == connections_.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> ConnectionTable::remove(Connection* raw) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(raw);
  if (it == connections_.end()) return nullptr;
  std::shared_ptr<Connection> owned = std::move(it->second);
  connections_.erase(it);
  if (owned->evicted.load()) --evicted_;
  return owned;
}

void ConnectionTable::sweep() {
  const int64_t now = nowNanos();
  std::lock_guard lock(mutex_);
  for (auto& [raw, connection] : connections_) {
    if (connection->evicted.load()) continue;
    Phase phase = connection->phase.load();
    int64_t waited = now - connection->phaseSince.load();
    if ((phase == Phase::Reading && waited > nanos(options_.requestTimeout)) ||
        (phase == Phase::Idle && waited > nanos(options_.idleTimeout)) ||
        (phase == Phase::Writing && waited > nanos(options_.writeTimeout))) {
      evictLocked(*connection);
    }
  }
}

void ConnectionTable::clear() {
  std::lock_guard lock(mutex_);
  connections_.clear();
}

// Needs mutex_ held and a connection not yet evicted: remove subtracts one per connection, so
// counting it twice would leave evicted_ too high.
void ConnectionTable::evictLocked(Connection& connection) {
  connection.evicted.store(true);
  ++evicted_;
  ::shutdown(connection.socket.get(), SHUT_RDWR);
}

// Makes room for one more connection by closing the one that has waited longest for its
// client: idle, still sending its request, or stalled taking its answer. False when every
// connection is busy with a request.
bool ConnectionTable::makeRoomLocked() {
  // Evicted entries free their place at once: 10 entries, 2 of them evicted, under a limit of 9
  // count as 8 and leave room.
  if (connections_.size() - evicted_ < options_.maxConnections) return true;
  Connection* oldest = nullptr;
  int64_t oldestSince = 0;
  for (auto& [raw, connection] : connections_) {
    if (connection->evicted.load()) continue;
    Phase phase = connection->phase.load();
    if (phase == Phase::Busy) continue;
    int64_t since = connection->phaseSince.load();
    if (oldest == nullptr || since < oldestSince) {
      oldest = raw;
      oldestSince = since;
    }
  }
  if (oldest == nullptr) return false;
  evictLocked(*oldest);
  return true;
}

}  // namespace lumaro
