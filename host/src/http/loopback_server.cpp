#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ascii_text.h"
#include "http_request_parser.h"
#include "http_response_head.h"
#include "os_error.h"

namespace lumaro {

namespace {

using Clock = std::chrono::steady_clock;

// One worker per usable CPU keeps tail latency low (more threads than cores only preempt each
// other while holding a connection); slow handlers are covered by adding workers.
constexpr int kMinWorkers = 2;
constexpr int kStartWorkersCap = 8;
constexpr int kMaxWorkers = 64;
// A worker counts as stuck in a slow handler after this long; when all are, one is added.
constexpr auto kSlowHandler = std::chrono::milliseconds(100);
constexpr auto kMonitorPeriod = std::chrono::milliseconds(50);
constexpr size_t kReadChunk = size_t{16} * 1024;
constexpr int kMaxIov = 32;

std::string errnoMessage(const std::string& what, int error) {
  return what + ": " + errnoText(error);
}

int startingWorkers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  if (usable <= 0) usable = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(usable, kMinWorkers, kStartWorkersCap);
}

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// One client connection. At most one worker serves it at a time: it is registered with
// EPOLLONESHOT and re-armed only when its worker is done with it.
struct Connection {
  explicit Connection(UniqueFd fd) : socket(std::move(fd)) {}

  // Held by the worker serving the connection. The one-shot hand-off through epoll already
  // orders these accesses; the uncontended lock makes that ordering visible to race detectors.
  std::mutex turn;
  UniqueFd socket;

  std::string input;
  size_t inputStart = 0;
  std::optional<RequestHead> head;  // parsed, waiting for its body
  bool continueSent = false;

  std::string outHead;
  size_t outHeadSent = 0;
  std::vector<BodySegment> outBody;
  size_t outIndex = 0;
  int64_t outPosition = 0;  // within outBody[outIndex]
  bool closeAfterOutput = false;

  bool hasOutput() const { return outHeadSent < outHead.size() || outIndex < outBody.size(); }
  void clearOutput() {
    outHead.clear();
    outHeadSent = 0;
    outBody.clear();
    outIndex = 0;
    outPosition = 0;
  }
};

struct Worker {
  std::thread thread;
  std::atomic<int64_t> busySince{0};  // 0 while waiting for events
};

enum class Flush { Done, Blocked, Failed };
enum class Step { Queued, NeedInput };

class EpollServer final : public LoopbackServer {
 public:
  EpollServer(UniqueFd listener, UniqueFd epoll, UniqueFd wake, uint16_t port,
              RequestHandler handler)
      : listener_(std::move(listener)),
        epoll_(std::move(epoll)),
        wake_(std::move(wake)),
        port_(port),
        handler_(std::move(handler)),
        hostByAddress_("127.0.0.1:" + std::to_string(port)),
        hostByName_("localhost:" + std::to_string(port)) {}

  ~EpollServer() override { stop(); }

  Status run() {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &wakeTag_;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event) != 0) {
      return makeError(errnoMessage("epoll_ctl", errno));
    }
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenTag_;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_.get(), &event) != 0) {
      return makeError(errnoMessage("epoll_ctl", errno));
    }
    std::lock_guard lock(workersMutex_);
    for (int i = startingWorkers(); i > 0; --i) spawnWorkerLocked();
    monitor_ = std::thread([this] { monitorWorkers(); });
    return {};
  }

  uint16_t port() const override { return port_; }

  void stop() override {
    std::lock_guard stopLock(stopMutex_);
    if (stopped_) return;
    stopped_ = true;
    {
      std::lock_guard lock(workersMutex_);
      stopping_ = true;
    }
    stoppingNow_.store(true);
    monitorWake_.notify_all();
    if (monitor_.joinable()) monitor_.join();
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_.get(), nullptr);
    // The eventfd is never read, so it stays readable and wakes every worker.
    uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    std::vector<std::unique_ptr<Worker>> workers;
    {
      std::lock_guard lock(workersMutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker->thread.join();
    {
      std::lock_guard lock(connectionsMutex_);
      connections_.clear();
    }
    listener_.reset();
  }

 private:
  void spawnWorkerLocked() {
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    worker->thread = std::thread([this, self] { workerLoop(*self); });
    workers_.push_back(std::move(worker));
  }

  void monitorWorkers() {
    std::unique_lock lock(workersMutex_);
    while (!monitorWake_.wait_for(lock, kMonitorPeriod, [this] { return stopping_; })) {
      if (workers_.size() >= kMaxWorkers) continue;
      int64_t now = nowNanos();
      int64_t slow = std::chrono::duration_cast<std::chrono::nanoseconds>(kSlowHandler).count();
      bool allStuck = std::all_of(workers_.begin(), workers_.end(), [&](const auto& worker) {
        int64_t since = worker->busySince.load(std::memory_order_relaxed);
        return since != 0 && now - since > slow;
      });
      if (allStuck) spawnWorkerLocked();
    }
  }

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
      int count = ::epoll_wait(epoll_.get(), &event, 1, -1);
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
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto connection = std::make_unique<Connection>(UniqueFd(fd));
      Connection* raw = connection.get();
      {
        std::lock_guard lock(connectionsMutex_);
        connections_.emplace(raw, std::move(connection));
      }
      epoll_event event{};
      event.events = EPOLLIN | EPOLLONESHOT;
      event.data.ptr = raw;
      if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) close(raw);
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenTag_;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, listener_.get(), &event);
  }

  void close(Connection* connection) {
    std::unique_ptr<Connection> owned;
    std::lock_guard lock(connectionsMutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    owned = std::move(it->second);
    connections_.erase(it);
  }

  void arm(Connection& connection, uint32_t events) {
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = &connection;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, connection.socket.get(), &event);
  }

  void serve(Connection* connection) {
    std::unique_lock turn(connection->turn);
    Connection& c = *connection;
    while (true) {
      if (c.hasOutput()) {
        Flush flushed = flush(c);
        if (flushed == Flush::Blocked) {
          arm(c, EPOLLOUT);
          return;
        }
        if (flushed == Flush::Failed || c.closeAfterOutput) break;
        c.clearOutput();
      }
      if (stoppingFlag()) break;
      if (nextRequest(c) == Step::Queued) continue;

      if (c.inputStart > 0) {
        c.input.erase(0, c.inputStart);
        c.inputStart = 0;
      }
      char buffer[kReadChunk];
      ssize_t got = ::recv(c.socket.get(), buffer, sizeof buffer, 0);
      if (got > 0) {
        c.input.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        arm(c, EPOLLIN);
        return;
      }
      break;  // closed by the client, or a socket error
    }
    turn.unlock();
    close(connection);
  }

  bool stoppingFlag() const { return stoppingNow_.load(std::memory_order_relaxed); }

  // Parses one request from the buffered input and queues its answer.
  Step nextRequest(Connection& c) {
    std::string_view data = std::string_view(c.input).substr(c.inputStart);
    if (!c.head) {
      if (data.empty()) return Step::NeedInput;
      HeadParse parsed = parseRequestHead(data, limits_);
      if (parsed.state == ParseState::Incomplete) return Step::NeedInput;
      if (parsed.state == ParseState::Failed) return queueFault(c, parsed.fault);
      if (auto fault = checkHost(parsed.head.request)) return queueFault(c, *fault);
      c.inputStart += parsed.head.length;
      c.head = std::move(parsed.head);
      c.continueSent = false;
      data.remove_prefix(c.head->length);
    }
    BodyParse body = parseRequestBody(data, *c.head, limits_);
    if (body.state == ParseState::Failed) return queueFault(c, body.fault);
    if (body.state == ParseState::Incomplete) {
      if (!c.head->expectContinue || c.continueSent) return Step::NeedInput;
      c.continueSent = true;
      c.outHead = "HTTP/1.1 100 Continue\r\n\r\n";
      return Step::Queued;
    }
    c.inputStart += body.consumed;
    if (c.inputStart == c.input.size()) {
      c.input.clear();
      c.inputStart = 0;
    }
    RequestHead head = std::move(*c.head);
    c.head.reset();
    queueResponse(c, head, callHandler(head.request));
    return Step::Queued;
  }

  std::optional<RequestFault> checkHost(const HttpRequest& request) const {
    const std::string* host = nullptr;
    int count = 0;
    for (const auto& [name, value] : request.headers) {
      if (equalsIgnoreCase(name, "Host")) {
        host = &value;
        ++count;
      }
    }
    if (count == 0) return RequestFault{400, "missing host header"};
    if (count > 1) return RequestFault{400, "invalid host header"};
    for (const std::string* allowed : {&hostByAddress_, &hostByName_}) {
      if (equalsIgnoreCase(*host, *allowed)) return std::nullopt;
    }
    return RequestFault{421, "misdirected request"};
  }

  HttpResponse callHandler(const HttpRequest& request) {
    try {
      return handler_(request);
    } catch (...) {
      return HttpResponse::text(500, "internal server error");
    }
  }

  Step queueFault(Connection& c, const RequestFault& fault) {
    RequestHead head;
    head.keepAlive = false;
    queueResponse(c, head, HttpResponse::text(fault.status, fault.message));
    return Step::Queued;
  }

  void queueResponse(Connection& c, const RequestHead& head, HttpResponse response) {
    ResponseFraming framing;
    framing.keepAlive = head.keepAlive;
    framing.announceKeepAlive = head.keepAlive && head.minorVersion == 0;
    framing.contentLength = response.contentLength();
    auto formatted = formatResponseHead(response.status, response.headers, framing);
    if (!formatted) {
      response = HttpResponse::text(500, "invalid response header");
      framing.contentLength = response.contentLength();
      formatted = formatResponseHead(response.status, response.headers, framing);
    }
    c.outHead = std::move(*formatted);
    c.outHeadSent = 0;
    if (head.request.method != "HEAD" && !statusHasNoBody(response.status)) {
      c.outBody = std::move(response.body);
    }
    c.outIndex = 0;
    c.outPosition = 0;
    c.closeAfterOutput = !head.keepAlive;
  }

  // Marks `sent` bytes of the head and the memory segments after it as written.
  static void advance(Connection& c, size_t sent) {
    size_t headLeft = c.outHead.size() - c.outHeadSent;
    size_t fromHead = std::min(headLeft, sent);
    c.outHeadSent += fromHead;
    sent -= fromHead;
    while (sent > 0 && c.outIndex < c.outBody.size()) {
      const BodySegment& segment = c.outBody[c.outIndex];
      auto left = static_cast<size_t>(segment.length - c.outPosition);
      size_t taken = std::min(left, sent);
      c.outPosition += static_cast<int64_t>(taken);
      sent -= taken;
      if (c.outPosition == segment.length) {
        ++c.outIndex;
        c.outPosition = 0;
      }
    }
  }

  // Writes queued output until it is all sent or the socket is full. The head and memory
  // segments go out with one sendmsg; file regions go through sendfile, never read whole.
  Flush flush(Connection& c) {
    const int fd = c.socket.get();
    while (true) {
      while (c.outIndex < c.outBody.size() && c.outBody[c.outIndex].length <= c.outPosition) {
        ++c.outIndex;
        c.outPosition = 0;
      }
      iovec iov[kMaxIov];
      int count = 0;
      if (c.outHeadSent < c.outHead.size()) {
        iov[count++] = {c.outHead.data() + c.outHeadSent, c.outHead.size() - c.outHeadSent};
      }
      size_t index = c.outIndex;
      int64_t position = c.outPosition;
      while (count < kMaxIov && index < c.outBody.size() && c.outBody[index].memory) {
        const BodySegment& segment = c.outBody[index];
        if (segment.length > position) {
          iov[count++] = {const_cast<char*>(segment.memory->data()) + segment.offset + position,
                          static_cast<size_t>(segment.length - position)};
        }
        ++index;
        position = 0;
      }
      if (count > 0) {
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = static_cast<size_t>(count);
        bool more = index < c.outBody.size();
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent < 0) {
          if (errno == EINTR) continue;
          return errno == EAGAIN || errno == EWOULDBLOCK ? Flush::Blocked : Flush::Failed;
        }
        advance(c, static_cast<size_t>(sent));
        continue;
      }
      if (c.outIndex >= c.outBody.size()) return Flush::Done;

      const BodySegment& segment = c.outBody[c.outIndex];
      if (!segment.file || !segment.file->valid()) return Flush::Failed;
      off_t offset = static_cast<off_t>(segment.offset + c.outPosition);
      auto left = static_cast<size_t>(segment.length - c.outPosition);
      ssize_t sent = ::sendfile(fd, segment.file->get(), &offset, std::min<size_t>(left, 1 << 30));
      if (sent < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Flush::Blocked : Flush::Failed;
      }
      // A file shorter than its segment cannot complete the announced length.
      if (sent == 0) return Flush::Failed;
      c.outPosition += sent;
      if (c.outPosition == segment.length) {
        ++c.outIndex;
        c.outPosition = 0;
      }
    }
  }

  UniqueFd listener_;
  UniqueFd epoll_;
  UniqueFd wake_;
  const uint16_t port_;
  const RequestHandler handler_;
  const std::string hostByAddress_;
  const std::string hostByName_;
  const RequestLimits limits_{};
  char listenTag_ = 0;
  char wakeTag_ = 0;

  std::mutex stopMutex_;  // serialises stop()
  bool stopped_ = false;

  std::mutex workersMutex_;  // guards workers_ and stopping_
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stopping_ = false;
  std::atomic<bool> stoppingNow_{false};  // the same, for the workers' quick checks
  std::condition_variable monitorWake_;
  std::thread monitor_;

  std::mutex connectionsMutex_;  // guards connections_
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
};

}  // namespace

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(uint16_t port,
                                                              RequestHandler handler) {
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
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll.valid()) return makeError(errnoMessage("epoll_create1", errno));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return makeError(errnoMessage("eventfd", errno));

  auto server =
      std::make_unique<EpollServer>(std::move(listener), std::move(epoll), std::move(wake),
                                    ntohs(address.sin_port), std::move(handler));
  if (auto started = server->run(); !started) return std::move(started).takeError();
  return std::unique_ptr<LoopbackServer>(std::move(server));
}

}  // namespace lumaro
