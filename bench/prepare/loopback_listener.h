// Loopback sockets for the benchmarks' own small servers: the address, and a listening socket
// on 127.0.0.1 at a free port.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace bench {

// 127.0.0.1 at `port` (0: any free port, for bind).
sockaddr_in loopbackAddress(uint16_t port = 0);

// The socket (close-on-exec, a backlog of 16) and its port in `port`; -1 on failure.
int listenOnLoopback(uint16_t& port);

}  // namespace bench
