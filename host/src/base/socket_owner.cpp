/*
 * Finds the uid behind the far end of a local TCP connection by asking the kernel over netlink.
 * tcpPeerOwner reads both addresses of the connected socket, builds one request with the two ends
 * swapped, sends it on a netlink socket opened for that call and reads one datagram back. The swap
 * matters: the unswapped addresses would name our own socket and give our own uid. Calls share no
 * state, and the first step that fails ends the lookup with its error.
 */
#include "socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "os_error.h"
#include "unique_fd.h"

namespace lumaro {
namespace {

Error socketError(const char* operation, int error) {
  return makeError(std::string(operation) + ": " + errnoText(error));
}

struct Endpoints {
  sockaddr_storage local{};
  sockaddr_storage peer{};
};

Result<Endpoints> endpointsOf(int socket) {
  Endpoints ends;
  socklen_t length = sizeof ends.local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&ends.local), &length) != 0) {
    return socketError("getsockname", errno);
  }
  // getsockname has overwritten the length with the size of the address it stored (16 bytes for
  // IPv4), so the full buffer size is set again before the next call.
  length = sizeof ends.peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&ends.peer), &length) != 0) {
    return socketError("getpeername", errno);
  }
  // Turns away Unix-domain and other sockets, so copyEnd may take whatever is not AF_INET for
  // IPv6.
  int family = ends.local.ss_family;
  if ((family != AF_INET && family != AF_INET6) || ends.peer.ss_family != family) {
    return makeError("peer owner: not an ip socket");
  }
  return ends;
}

// Port and address of one end into the diag request's fields (ports in network order).
void copyEnd(const sockaddr_storage& end, __be16& port, __be32 (&address)[4]) {
  if (end.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(end);
    port = v4.sin_port;
    // Fills only the first of the four words; the other three stay zero from the request's
    // initialisation, and readAnswer compares all 16 bytes.
    std::memcpy(address, &v4.sin_addr, sizeof v4.sin_addr);
  } else {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(end);
    port = v6.sin6_port;
    std::memcpy(address, &v6.sin6_addr, sizeof v6.sin6_addr);
  }
}

// The request for the peer's socket: from its side, the peer is the source and we are the
// destination.
struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

DiagRequest peerSocketRequest(const Endpoints& ends) {
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without NLM_F_DUMP the kernel looks up the one socket named by the addresses and ports instead
  // of listing many.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = static_cast<__u8>(ends.local.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  copyEnd(ends.peer, request.body.id.idiag_sport, request.body.id.idiag_src);
  copyEnd(ends.local, request.body.id.idiag_dport, request.body.id.idiag_dst);
  // The cookie would pin one particular kernel socket; it is not known here, so the lookup goes by
  // addresses and ports alone.
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

// The uid of the one answer to `request`, or the kernel's error (no such socket: ENOENT).
Result<uid_t> readAnswer(int diag, const DiagRequest& request) {
  alignas(nlmsghdr) char buffer[8192];
  ssize_t got;
  do {
    got = ::recv(diag, buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return socketError("sock_diag receive", errno);
  auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
  // NLMSG_OK must come first: it checks that a whole header arrived and that its stated length
  // fits in the received bytes, which the later length checks rely on.
  if (!NLMSG_OK(message, static_cast<unsigned>(got)) ||
      message->nlmsg_seq != request.header.nlmsg_seq) {
    return makeError("sock_diag: malformed answer");
  }
  if (message->nlmsg_type == NLMSG_ERROR) {
    const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof *failure)) {
      return makeError("sock_diag: malformed answer");
    }
    // Netlink carries errno values negated, hence the minus signs here and below.
    if (failure->error == -ENOENT) return makeError("peer owner: peer socket not found");
    return socketError("sock_diag", -failure->error);
  }
  if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return makeError("sock_diag: malformed answer");
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
  // A listening socket on the same port, for example, has a peer port of 0 and is refused here.
  if (std::memcmp(&found->id.idiag_src, &request.body.id.idiag_src, sizeof found->id.idiag_src) !=
          0 ||
      found->id.idiag_sport != request.body.id.idiag_sport ||
      found->id.idiag_dport != request.body.id.idiag_dport) {
    return makeError("sock_diag: answer for another socket");
  }
  // A socket no process holds any more (closed, or kept by the kernel only to end the
  // connection) has no inode, and the kernel reports uid 0 for some of them.
  if (found->idiag_inode == 0) return makeError("peer owner: peer socket closed");
  return static_cast<uid_t>(found->idiag_uid);
}

}  // namespace

Result<uid_t> tcpPeerOwner(int socket) {
  Endpoints ends = TRY(endpointsOf(socket));
  UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag.valid()) return socketError("sock_diag socket", errno);
  DiagRequest request = peerSocketRequest(ends);
  sockaddr_nl kernel{};
  // nl_pid stays 0, which addresses the kernel itself.
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(diag.get(), &request, sizeof request, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return socketError("sock_diag send", errno);
  return readAnswer(diag.get(), request);
}

}  // namespace lumaro
