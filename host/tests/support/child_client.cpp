/*
 * Connects to a loopback port from a forked child, which can first switch to another user, and
 * counts the bytes the server answers. The constructor forks; the child sends its request, reads
 * until the stream ends and writes the count to a pipe. finish waits for the child, turns its exit
 * code into an error or reads the count, and works once per child.
 */
#include "child_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumaro::testing {
namespace {

// The child's exit codes: which step failed.
constexpr const char* kSteps[] = {"", "setresgid", "setresuid", "socket", "connect", "send"};

// Runs in the forked child: system calls only, no allocation.
[[noreturn]] void runChild(int family, const sockaddr_storage& address, socklen_t length,
                           std::optional<uid_t> user, const std::string& request, int report) {
  // The group goes first: once the user is no longer root, the process may not change its group.
  if (user && setresgid(*user, *user, *user) != 0) _exit(1);
  if (user && setresuid(*user, *user, *user) != 0) _exit(2);
  int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) _exit(3);
  // After ten seconds without data recv fails, which ends the loop below; the count so far is
  // still reported.
  timeval limit{10, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) _exit(4);
  // MSG_NOSIGNAL makes a closed connection a send error (exit code 5) instead of a fatal SIGPIPE.
  if (!request.empty() && ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
    _exit(5);
  }
  uint64_t received = 0;
  char chunk[4096];
  ssize_t got;
  while ((got = ::recv(socket, chunk, sizeof chunk, 0)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) received += static_cast<uint64_t>(got);
  }
  (void)!::write(report, &received, sizeof received);
  // _exit skips the exit handlers and buffered output the child inherited from the test process.
  _exit(0);
}

}  // namespace

sockaddr_storage loopbackAddress(int family, uint16_t port, socklen_t& length) {
  sockaddr_storage address{};
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_addr = in6addr_loopback;
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof v4;
  }
  return address;
}

ChildClient::ChildClient(int family, uint16_t port, std::optional<uid_t> user,
                         std::string request) {
  socklen_t length = 0;
  sockaddr_storage address = loopbackAddress(family, port, length);
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return;
  pid_ = fork();
  // runChild never returns, so only the parent goes on. It closes its write end so that a missing
  // report reads as end of file.
  if (pid_ == 0) runChild(family, address, length, user, request, pipe[1]);
  ::close(pipe[1]);
  report_.reset(pipe[0]);
}

ChildClient::~ChildClient() { (void)finish(); }

Result<size_t> ChildClient::finish() {
  if (pid_ <= 0) return makeError("child client: no child");
  int status = 0;
  // Waiting before reading cannot deadlock, as the eight-byte report fits in the pipe's buffer.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (!WIFEXITED(status)) return makeError("child client: killed");
  int code = WEXITSTATUS(status);
  if (code != 0) {
    const char* step = code < 6 ? kSteps[code] : "unknown step";
    return makeError(std::string("child client: ") + step + " failed");
  }
  uint64_t received = 0;
  if (::read(report_.get(), &received, sizeof received) != sizeof received) {
    return makeError("child client: no report");
  }
  return static_cast<size_t>(received);
}

}  // namespace lumaro::testing
