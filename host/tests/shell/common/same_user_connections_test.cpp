// The loopback shell's accept filter over real sockets: connections of this process's user
// are served; one from another user (the test switches a child to it when run as root) or of
// an unknown owner is closed unanswered and recorded as a refusal.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "child_client.h"
#include "loopback_routes.h"
#include "loopback_server.h"
#include "serving_support.h"
#include "unique_fd.h"

namespace lumaro::shell {
namespace {

using testing::ChildClient;
using testing::kOtherUser;

std::string getRequest(uint16_t port) {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

TEST(SameUserConnections, ServesThisUserAndRefusesAnotherUnanswered) {
  LoopbackServerOptions options;
  options.admit = sameUserConnections();
  auto server = LoopbackServer::start(
      0, [](const HttpRequest&) { return HttpResponse::text(200, "page"); }, options);
  ASSERT_TRUE(server.ok()) << server.error();
  const uint16_t port = (*server)->port();

  struct Case {
    const char* name;
    std::optional<uid_t> user;  // the client's; this process's when unset
    bool served;
  };
  const Case cases[] = {
      {"another user", kOtherUser, false},
      {"this user", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user && geteuid() != 0) {
      std::cout << "[ skipped  ] " << c.name << ": switching users needs root\n";
      continue;
    }
    const Refusals before = loopbackRefusals();
    ChildClient client(AF_INET, port, c.user, getRequest(port));
    Result<size_t> received = client.finish();
    ASSERT_TRUE(received.ok()) << received.error();
    const Refusals after = loopbackRefusals();
    if (c.served) {
      EXPECT_GT(*received, 0u) << "no answer";
      EXPECT_EQ(after.count, before.count);
    } else {
      EXPECT_EQ(*received, 0u) << "a refused connection got an answer";
      EXPECT_EQ(after.count, before.count + 1);
      EXPECT_EQ(after.lastReason, "connection from another user refused");
    }
  }
  // This user's connections are still served after a refusal.
  testing::RawClient again(port);
  EXPECT_EQ(again.get("/").status, 200);
}

TEST(SameUserConnections, RefusesASocketWhoseOwnerCannotBeFound) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd first(pair[0]), second(pair[1]);
  const Refusals before = loopbackRefusals();
  EXPECT_FALSE(sameUserConnections()(first.get()));
  const Refusals after = loopbackRefusals();
  EXPECT_EQ(after.count, before.count + 1);
  EXPECT_EQ(after.lastReason,
            "connection of an unknown user refused: peer owner: not an ip socket");
}

}  // namespace
}  // namespace lumaro::shell
