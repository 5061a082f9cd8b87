// The owner of a loopback connection's other end, as the kernel reports it: a client of this
// process's user, and (when the tests run as root) one that runs as another user.
#include "socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "child_client.h"
#include "unique_fd.h"

namespace lumaro {
namespace {

using testing::ChildClient;
using testing::kOtherUser;

// A listening socket on the loopback address of `family`, with its port; invalid when the
// machine has no such address.
UniqueFd listenOnLoopback(int family, uint16_t& port) {
  UniqueFd listener(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  socklen_t length = 0;
  sockaddr_storage address = testing::loopbackAddress(family, 0, length);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener.get(), 4) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return UniqueFd();
  }
  port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                  : reinterpret_cast<sockaddr_in&>(address).sin_port);
  return listener;
}

UniqueFd acceptWithin10s(int listener) {
  pollfd entry{listener, POLLIN, 0};
  if (::poll(&entry, 1, 10'000) != 1) return UniqueFd();
  return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

struct OwnerCase {
  const char* name;
  int family;
  std::optional<uid_t> user;  // the client's user; this process's when unset
};

TEST(SocketOwner, FindsTheUserOfTheClientSocket) {
  const OwnerCase cases[] = {
      {"ipv4, same user", AF_INET, std::nullopt},
      {"ipv6, same user", AF_INET6, std::nullopt},
      {"ipv4, other user", AF_INET, kOtherUser},
      {"ipv6, other user", AF_INET6, kOtherUser},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user && geteuid() != 0) {
      std::cout << "[ skipped  ] " << c.name << ": switching users needs root\n";
      continue;
    }
    uint16_t port = 0;
    UniqueFd listener = listenOnLoopback(c.family, port);
    if (!listener.valid()) {
      std::cout << "[ skipped  ] " << c.name << ": no such loopback address here\n";
      continue;
    }
    ChildClient client(c.family, port, c.user, "");
    UniqueFd accepted = acceptWithin10s(listener.get());
    ASSERT_TRUE(accepted.valid()) << "the child did not connect";

    Result<uid_t> owner = tcpPeerOwner(accepted.get());
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, c.user.value_or(geteuid()));

    accepted.reset();  // the child reads to the end of the stream, then exits
    Result<size_t> received = client.finish();
    ASSERT_TRUE(received.ok()) << received.error();
  }
}

TEST(SocketOwner, FailsForSocketsWithoutALiveLocalTcpPeer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd first(pair[0]), second(pair[1]);
  Result<uid_t> unix = tcpPeerOwner(first.get());
  ASSERT_FALSE(unix.ok());
  EXPECT_EQ(unix.error(), "peer owner: not an ip socket");

  uint16_t port = 0;
  UniqueFd listener = listenOnLoopback(AF_INET, port);
  ASSERT_TRUE(listener.valid());
  Result<uid_t> unconnected = tcpPeerOwner(listener.get());
  ASSERT_FALSE(unconnected.ok());
  EXPECT_EQ(unconnected.error(), "getpeername: transport endpoint is not connected");

  // A client that has closed its socket: the kernel still has it, ending the connection, but
  // reports no owner for it.
  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  socklen_t length = 0;
  sockaddr_storage address = testing::loopbackAddress(AF_INET, port, length);
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  UniqueFd accepted = acceptWithin10s(listener.get());
  ASSERT_TRUE(accepted.valid());
  ASSERT_TRUE(tcpPeerOwner(accepted.get()).ok());
  client.reset();
  Result<uid_t> closed = tcpPeerOwner(accepted.get());
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "peer owner: peer socket closed");
}

}  // namespace
}  // namespace lumaro
