// The loopback server's open connections and their limits: how many may be open, and how
// long a client may take to send a request, stay idle or leave its answer untaken before its
// connection is closed.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "loopback_connection.h"
#include "loopback_server.h"

namespace lumaro {

class ConnectionTable {
 public:
  // The connection limit is lowered to half the process's descriptor limit.
  explicit ConnectionTable(const LoopbackServerOptions& options);

  // Adds a new connection, closing the one that has waited longest for its client when the
  // table is full; false (the connection is not added) when every connection is busy.
  bool add(std::shared_ptr<Connection> connection);
  // The connection, or null once it has been removed.
  std::shared_ptr<Connection> find(Connection* raw);
  // Takes the connection out of the table; null when it was not there.
  std::shared_ptr<Connection> remove(Connection* raw);
  // Shuts down connections whose client took too long to send a request, has been idle too
  // long, or has taken nothing of its answer for too long. Their workers see the end and
  // remove them.
  void sweep();
  void clear();

 private:
  static LoopbackServerOptions withDescriptorLimit(LoopbackServerOptions options);
  bool makeRoomLocked();
  void evictLocked(Connection& connection);

  const LoopbackServerOptions options_;
  std::mutex mutex_;  // guards connections_ and evicted_
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  size_t evicted_ = 0;  // connections shut down, not yet closed by their worker
};

}  // namespace lumaro
