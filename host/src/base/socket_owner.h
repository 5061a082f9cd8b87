// Which user owns the other end of a TCP connection between two local addresses, asked of
// the kernel (Linux sock_diag) for the connection's exact addresses and ports.
#pragma once

#include <sys/types.h>

#include "result.h"

namespace lumaro {

// The uid owning the peer's socket of the connected TCP socket `socket` (IPv4 or IPv6), when
// the peer is a socket of this machine: the user that created that socket. An error when the
// socket is not a connected TCP socket or the peer's socket is not found (another machine's,
// or already gone) or no process holds it any more.
Result<uid_t> tcpPeerOwner(int socket);

}  // namespace lumaro
