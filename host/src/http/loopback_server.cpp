#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "loopback_answer_writer.h"
#include "loopback_connection.h"
#include "loopback_connection_table.h"
#include "loopback_handoff.h"
#include "loopback_request_reader.h"
#include "loopback_worker_pool.h"
#include "os_error.h"

namespace lumaro {

namespace {

std::string errnoMessage(const std::string& what, int error) {
  return what + ": " + errnoText(error);
}

// Every worker waits in epoll_wait on the one epoll set of the listener, the wake-up eventfd
// and the connections; each connection is served by the worker its event woke.
class EpollServer final : public LoopbackServer {
 public:
  EpollServer(UniqueFd listener, UniqueFd epoll, UniqueFd wake, uint16_t port,
              DeferredHandler handler, LoopbackServerOptions options)
      : listener_(std::move(listener)),
        epoll_(std::make_shared<const UniqueFd>(std::move(epoll))),
        wake_(std::move(wake)),
        port_(port),
        handler_(std::move(handler)),
        hosts_(port),
        sendBuffer_(options.sendBuffer),
        admit_(std::move(options.admit)),
        connections_(options),
        workers_([this](Worker& self) { workerLoop(self); }, [this] { connections_.sweep(); },
                 kSweepPeriod) {}

  ~EpollServer() override { stop(); }

  Status run() {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &wakeTag_;
    if (::epoll_ctl(epollFd(), EPOLL_CTL_ADD, wake_.get(), &event) != 0) {
      return makeError(errnoMessage("epoll_ctl", errno));
    }
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenTag_;
    if (::epoll_ctl(epollFd(), EPOLL_CTL_ADD, listener_.get(), &event) != 0) {
      return makeError(errnoMessage("epoll_ctl", errno));
    }
    workers_.start();
    return {};
  }

  uint16_t port() const override { return port_; }

  void stop() override {
    std::lock_guard stopLock(stopMutex_);
    if (stopped_) return;
    stopped_ = true;
    ::epoll_ctl(epollFd(), EPOLL_CTL_DEL, listener_.get(), nullptr);
    // Answers still owed (calls that end because the program is quitting) get a moment to
    // arrive and go out.
    owed_.waitSettled(kOwedGrace);
    stoppingNow_.store(true);
    workers_.stopMonitor();
    // The eventfd is never read, so it stays readable and wakes every worker.
    uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    workers_.joinWorkers();
    connections_.clear();
    listener_.reset();
  }

 private:
  static constexpr auto kOwedGrace = std::chrono::milliseconds(500);
  static constexpr auto kSweepPeriod = std::chrono::milliseconds(100);

  enum class Step { Queued, NeedInput };

  int epollFd() const { return epoll_->get(); }
  bool stoppingFlag() const { return stoppingNow_.load(std::memory_order_relaxed); }
  void arm(Connection& connection, uint32_t events) { rearm(*epoll_, connection, events); }

  void workerLoop(Worker& self) {
    // sendfile has no MSG_NOSIGNAL: a client that resets mid-body would otherwise raise
    // SIGPIPE and end the process. Blocked here, the signal stays pending on this thread and
    // the call fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (true) {
      epoll_event event{};
      int count = ::epoll_wait(epollFd(), &event, 1, -1);
      if (count < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (count == 0) continue;
      if (event.data.ptr == &wakeTag_) return;
      self.busySince.store(nowNanos(), std::memory_order_relaxed);
      if (event.data.ptr == &listenTag_) {
        acceptConnections();
      } else {
        serve(static_cast<Connection*>(event.data.ptr));
      }
      self.busySince.store(0, std::memory_order_relaxed);
    }
  }

  void acceptConnections() {
    while (true) {
      int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors: back off instead of spinning on a listener that stays ready.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        break;
      }
      addConnection(UniqueFd(fd));
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenTag_;
    ::epoll_ctl(epollFd(), EPOLL_CTL_MOD, listener_.get(), &event);
  }

  void addConnection(UniqueFd socket) {
    const int fd = socket.get();
    if (admit_ && !admit_(fd)) return;  // closed unread
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (sendBuffer_ > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer_, sizeof sendBuffer_);
    auto connection = std::make_shared<Connection>(std::move(socket), epoll_);
    connection->requestStarted = nowNanos();
    connection->phaseSince.store(connection->requestStarted);
    Connection* raw = connection.get();
    if (!connections_.add(std::move(connection))) return;  // the new connection is closed
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = raw;
    if (::epoll_ctl(epollFd(), EPOLL_CTL_ADD, fd, &event) != 0) close(raw);
  }

  void close(Connection* connection) {
    std::shared_ptr<Connection> owned = connections_.remove(connection);
    if (!owned) return;
    if (owned->owedUntilFlushed) owed_.settle();
    // Late responders may still hold it; the socket closes with the last reference.
    ::shutdown(owned->socket.get(), SHUT_RDWR);
  }

  void serve(Connection* raw) {
    std::shared_ptr<Connection> connection = connections_.find(raw);
    if (!connection) return;
    std::unique_lock turn(connection->turn);
    Connection& c = *connection;
    c.phase.store(Phase::Busy);
    while (true) {
      // The answer comes later, from the responder, which re-arms the connection.
      if (c.pending && !takeAnswer(c)) return;
      if (c.hasOutput()) {
        Flush flushed = flush(c);
        // A client too slow to take its answer is not waited for.
        if (c.owedUntilFlushed) {
          c.owedUntilFlushed = false;
          owed_.settle();
        }
        if (flushed == Flush::Blocked) {
          park(c, Phase::Writing);
          arm(c, EPOLLOUT);
          return;
        }
        if (flushed == Flush::Failed || c.closeAfterOutput) break;
        c.clearOutput();
        // Answered with nothing more at hand: the connection waits for its client from the
        // answer's last write on, also while this worker still looks for a next request.
        if (c.input.empty() && !c.head) park(c, Phase::Idle);
      }
      if (stoppingFlag() || c.evicted.load()) break;
      if (nextRequest(connection) == Step::Queued) continue;
      Receive received = receiveInput(c);
      if (received == Receive::More) {
        c.phase.store(Phase::Busy);
        continue;
      }
      if (received == Receive::Drained) {
        park(c, c.input.empty() && !c.head ? Phase::Idle : Phase::Reading);
        arm(c, EPOLLIN);
        return;
      }
      break;
    }
    turn.unlock();
    close(raw);
  }

  // Queues the handler's answer once it is there; false (the connection is parked for its
  // responder to re-arm) while it is not.
  static bool takeAnswer(Connection& c) {
    std::unique_lock lock(c.pending->mutex);
    if (!c.pending->answer) {
      c.pending->parked = true;
      return false;
    }
    HttpResponse answer = std::move(*c.pending->answer);
    lock.unlock();
    c.pending.reset();
    queueResponse(c, c.answering, std::move(answer));
    c.owedUntilFlushed = true;
    return true;
  }

  // Reads one request from the buffered input and hands it to the handler, or queues a
  // refusal.
  Step nextRequest(const std::shared_ptr<Connection>& connection) {
    Connection& c = *connection;
    RequestHead head;
    ReadStep step = readRequest(c, limits_, hosts_, head);
    if (step == ReadStep::NeedInput) return Step::NeedInput;
    if (step == ReadStep::AnswerQueued) return Step::Queued;
    c.answering = RequestHead{};
    c.answering.request.method = head.request.method;
    c.answering.keepAlive = head.keepAlive;
    c.answering.minorVersion = head.minorVersion;
    c.pending = std::make_shared<PendingAnswer>();
    owed_.owe();
    callHandler(handler_, head.request, std::make_shared<AnswerSlot>(connection, c.pending));
    return Step::Queued;
  }

  UniqueFd listener_;
  const std::shared_ptr<const UniqueFd> epoll_;
  UniqueFd wake_;
  const uint16_t port_;
  const DeferredHandler handler_;
  const LoopbackHosts hosts_;
  const RequestLimits limits_{};
  const int sendBuffer_;
  const AcceptFilter admit_;
  char listenTag_ = 0;
  char wakeTag_ = 0;

  std::mutex stopMutex_;  // serialises stop()
  bool stopped_ = false;
  std::atomic<bool> stoppingNow_{false};  // read by the workers between requests

  ConnectionTable connections_;
  OwedAnswers owed_;
  WorkerPool workers_;
};

// A non-blocking listening socket on 127.0.0.1:port, and the port it got.
Result<UniqueFd> listenOnLoopback(uint16_t port, uint16_t& bound) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return makeError(errnoMessage("socket", errno));
  int on = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return makeError(errnoMessage("bind " + where, errno));
  }
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    return makeError(errnoMessage("listen " + where, errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return makeError(errnoMessage("getsockname", errno));
  }
  bound = ntohs(address.sin_port);
  return listener;
}

}  // namespace

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(uint16_t port, RequestHandler handler,
                                                              LoopbackServerOptions options) {
  return startDeferred(
      port,
      [handler = std::move(handler)](const HttpRequest& request, const Responder& respond) {
        respond(handler(request));
      },
      options);
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::startDeferred(
    uint16_t port, DeferredHandler handler, LoopbackServerOptions options) {
  uint16_t bound = 0;
  UniqueFd listener = TRY(listenOnLoopback(port, bound));
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll.valid()) return makeError(errnoMessage("epoll_create1", errno));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return makeError(errnoMessage("eventfd", errno));

  auto server = std::make_unique<EpollServer>(std::move(listener), std::move(epoll),
                                              std::move(wake), bound, std::move(handler), options);
  if (auto started = server->run(); !started) return std::move(started).takeError();
  return std::unique_ptr<LoopbackServer>(std::move(server));
}

}  // namespace lumaro
