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
#include <sys/resource.h>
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

// Where a connection stands, for the time-outs and the choice of one to close.
enum class Phase : int {
  Reading,  // waiting for (the rest of) a request
  Idle,     // kept alive, no request under way
  Busy,     // a worker serves it, or its answer is being made
  Writing,  // the answer waits for the client to read
};

// A handler's answer still to come, shared with its responder.
struct PendingAnswer {
  std::mutex mutex;  // guards the fields below
  std::optional<HttpResponse> answer;
  bool parked = false;  // the worker left; the responder re-arms the connection
};

// One client connection. At most one worker serves it at a time: it is registered with
// EPOLLONESHOT and re-armed only when its worker is done with it.
struct Connection {
  Connection(UniqueFd fd, std::shared_ptr<const UniqueFd> poll)
      : socket(std::move(fd)), epoll(std::move(poll)) {}

  // Held by the worker serving the connection. The one-shot hand-off through epoll already
  // orders these accesses; the uncontended lock makes that ordering visible to race detectors.
  std::mutex turn;
  UniqueFd socket;
  const std::shared_ptr<const UniqueFd> epoll;  // kept open for late responders

  // Read by the sweep without the turn.
  std::atomic<Phase> phase{Phase::Reading};
  std::atomic<int64_t> phaseSince{0};  // steady-clock nanoseconds
  std::atomic<bool> evicted{false};    // shut down by the server; the worker closes it

  std::string input;
  size_t inputStart = 0;
  size_t headScanned = 0;  // bytes after inputStart already searched for a head's end
  bool firstLineSeen = false;
  int64_t requestStarted = 0;       // first byte of the request under way; 0 when none is
  std::optional<RequestHead> head;  // parsed, waiting for its body
  bool continueSent = false;

  // The request whose answer is owed.
  std::shared_ptr<PendingAnswer> pending;
  RequestHead answering;  // framing of that request (no body)

  std::string outHead;
  size_t outHeadSent = 0;
  std::vector<BodySegment> outBody;
  size_t outIndex = 0;
  int64_t outPosition = 0;  // within outBody[outIndex]
  bool closeAfterOutput = false;
  bool owedUntilFlushed = false;  // counted in the server's answers still owed

  bool hasOutput() const { return outHeadSent < outHead.size() || outIndex < outBody.size(); }
  void clearOutput() {
    outHead.clear();
    outHeadSent = 0;
    outBody.clear();
    outIndex = 0;
    outPosition = 0;
  }
};

void rearm(const UniqueFd& epoll, Connection& connection, uint32_t events) {
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.ptr = &connection;
  ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, connection.socket.get(), &event);
}

// The responder's side of a pending answer. Dropped unanswered, it answers 500.
class AnswerSlot {
 public:
  AnswerSlot(std::weak_ptr<Connection> connection, std::shared_ptr<PendingAnswer> pending)
      : connection_(std::move(connection)), pending_(std::move(pending)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot() {
    if (!answered_.load()) deliver(HttpResponse::text(500, "internal server error"));
  }

  void deliver(HttpResponse response) {
    if (answered_.exchange(true)) return;
    std::shared_ptr<Connection> connection = connection_.lock();
    std::lock_guard lock(pending_->mutex);
    pending_->answer = std::move(response);
    if (pending_->parked && connection) {
      pending_->parked = false;
      rearm(*connection->epoll, *connection, EPOLLOUT);
    }
  }

 private:
  std::weak_ptr<Connection> connection_;
  std::shared_ptr<PendingAnswer> pending_;
  std::atomic<bool> answered_{false};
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
              DeferredHandler handler, LoopbackServerOptions options)
      : listener_(std::move(listener)),
        epoll_(std::make_shared<const UniqueFd>(std::move(epoll))),
        wake_(std::move(wake)),
        port_(port),
        handler_(std::move(handler)),
        options_(withDescriptorLimit(options)),
        hostByAddress_("127.0.0.1:" + std::to_string(port)),
        hostByName_("localhost:" + std::to_string(port)) {}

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
    ::epoll_ctl(epollFd(), EPOLL_CTL_DEL, listener_.get(), nullptr);
    // Answers still owed (calls that end because the program is quitting) get a moment to
    // arrive and go out.
    {
      std::unique_lock lock(owedMutex_);
      owedDone_.wait_for(lock, kOwedGrace, [this] { return owed_ == 0; });
    }
    {
      std::lock_guard lock(workersMutex_);
      stopping_ = true;
    }
    stoppingNow_.store(true);
    monitorWake_.notify_all();
    if (monitor_.joinable()) monitor_.join();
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
  static constexpr auto kOwedGrace = std::chrono::milliseconds(500);
  static constexpr auto kSweepPeriod = std::chrono::milliseconds(100);

  static LoopbackServerOptions withDescriptorLimit(LoopbackServerOptions options) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      options.maxConnections =
          std::min<size_t>(options.maxConnections, std::max<size_t>(limit.rlim_cur / 2, 1));
    }
    options.maxConnections = std::max<size_t>(options.maxConnections, 1);
    return options;
  }

  int epollFd() const { return epoll_->get(); }

  void spawnWorkerLocked() {
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    worker->thread = std::thread([this, self] { workerLoop(*self); });
    workers_.push_back(std::move(worker));
  }

  void monitorWorkers() {
    std::unique_lock lock(workersMutex_);
    auto nextSweep = Clock::now();
    while (!monitorWake_.wait_for(lock, kMonitorPeriod, [this] { return stopping_; })) {
      if (Clock::now() >= nextSweep) {
        lock.unlock();
        sweepConnections();
        lock.lock();
        nextSweep = Clock::now() + kSweepPeriod;
      }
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

  static int64_t nanos(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  }

  // Closes connections whose client took too long to send a request, or has been idle too
  // long. The socket is shut down here; its worker sees the end and frees it.
  void sweepConnections() {
    const int64_t now = nowNanos();
    std::lock_guard lock(connectionsMutex_);
    for (auto& [raw, connection] : connections_) {
      if (connection->evicted.load()) continue;
      Phase phase = connection->phase.load();
      int64_t waited = now - connection->phaseSince.load();
      if ((phase == Phase::Reading && waited > nanos(options_.requestTimeout)) ||
          (phase == Phase::Idle && waited > nanos(options_.idleTimeout))) {
        evictLocked(*connection);
      }
    }
  }

  void evictLocked(Connection& connection) {
    connection.evicted.store(true);
    ++evicted_;
    ::shutdown(connection.socket.get(), SHUT_RDWR);
  }

  // Makes room for one more connection; false when every connection is busy with a request.
  bool makeRoomLocked() {
    if (connections_.size() - evicted_ < options_.maxConnections) return true;
    Connection* oldest = nullptr;
    int64_t oldestSince = 0;
    for (auto& [raw, connection] : connections_) {
      if (connection->evicted.load()) continue;
      Phase phase = connection->phase.load();
      if (phase != Phase::Idle && phase != Phase::Reading) continue;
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
      UniqueFd socket(fd);
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto connection = std::make_shared<Connection>(std::move(socket), epoll_);
      connection->requestStarted = nowNanos();
      connection->phaseSince.store(connection->requestStarted);
      Connection* raw = connection.get();
      {
        std::lock_guard lock(connectionsMutex_);
        if (!makeRoomLocked()) continue;  // the new connection is closed
        connections_.emplace(raw, std::move(connection));
      }
      epoll_event event{};
      event.events = EPOLLIN | EPOLLONESHOT;
      event.data.ptr = raw;
      if (::epoll_ctl(epollFd(), EPOLL_CTL_ADD, fd, &event) != 0) close(raw);
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenTag_;
    ::epoll_ctl(epollFd(), EPOLL_CTL_MOD, listener_.get(), &event);
  }

  void close(Connection* connection) {
    std::shared_ptr<Connection> owned;
    {
      std::lock_guard lock(connectionsMutex_);
      auto it = connections_.find(connection);
      if (it == connections_.end()) return;
      owned = std::move(it->second);
      connections_.erase(it);
      if (owned->evicted.load()) --evicted_;
    }
    if (owned->owedUntilFlushed) settleOwed();
    // Late responders may still hold it; the socket closes with the last reference.
    ::shutdown(owned->socket.get(), SHUT_RDWR);
  }

  void arm(Connection& connection, uint32_t events) { rearm(*epoll_, connection, events); }

  // Marks where the connection stands while its worker is away from it. Reading counts from
  // the request's first byte (for a new connection, its acceptance); Idle and Writing from now.
  static void park(Connection& c, Phase phase) {
    int64_t now = nowNanos();
    if (phase == Phase::Reading) {
      if (c.requestStarted == 0) c.requestStarted = now;
      c.phaseSince.store(c.requestStarted);
    } else {
      c.phaseSince.store(now);
    }
    c.phase.store(phase);
  }

  void owe() {
    std::lock_guard lock(owedMutex_);
    ++owed_;
  }

  void settleOwed() {
    std::lock_guard lock(owedMutex_);
    if (--owed_ == 0) owedDone_.notify_all();
  }

  void serve(Connection* raw) {
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(connectionsMutex_);
      auto it = connections_.find(raw);
      if (it == connections_.end()) return;
      connection = it->second;
    }
    std::unique_lock turn(connection->turn);
    Connection& c = *connection;
    c.phase.store(Phase::Busy);
    while (true) {
      if (c.pending) {
        std::unique_lock lock(c.pending->mutex);
        if (!c.pending->answer) {
          // The answer comes later, from the responder, which re-arms the connection.
          c.pending->parked = true;
          return;
        }
        HttpResponse answer = std::move(*c.pending->answer);
        lock.unlock();
        c.pending.reset();
        queueResponse(c, c.answering, std::move(answer));
        c.owedUntilFlushed = true;
      }
      if (c.hasOutput()) {
        Flush flushed = flush(c);
        // A client too slow to take its answer is not waited for.
        if (c.owedUntilFlushed) {
          c.owedUntilFlushed = false;
          settleOwed();
        }
        if (flushed == Flush::Blocked) {
          park(c, Phase::Writing);
          arm(c, EPOLLOUT);
          return;
        }
        if (flushed == Flush::Failed || c.closeAfterOutput) break;
        c.clearOutput();
      }
      if (stoppingFlag() || c.evicted.load()) break;
      if (nextRequest(connection) == Step::Queued) continue;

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
        park(c, c.input.empty() && !c.head ? Phase::Idle : Phase::Reading);
        arm(c, EPOLLIN);
        return;
      }
      break;  // closed by the client, or a socket error
    }
    turn.unlock();
    close(raw);
  }

  bool stoppingFlag() const { return stoppingNow_.load(std::memory_order_relaxed); }

  // Parses one request from the buffered input and hands it to the handler, or queues a
  // refusal.
  Step nextRequest(const std::shared_ptr<Connection>& connection) {
    Connection& c = *connection;
    std::string_view data = std::string_view(c.input).substr(c.inputStart);
    if (!c.head) {
      if (data.empty()) return Step::NeedInput;
      // The head is parsed once its end is there (or the limit is passed), and once when
      // its first line is, to refuse a bad request line early; bytes are searched once.
      size_t from = std::min(c.headScanned, data.size());
      bool firstLine = !c.firstLineSeen && data.find('\n', from) != std::string_view::npos;
      c.headScanned = data.size();
      if (!firstLine && data.size() <= limits_.maxHead && !mayHoldHeadEnd(data, from)) {
        return Step::NeedInput;
      }
      c.firstLineSeen = c.firstLineSeen || firstLine;
      HeadParse parsed = parseRequestHead(data, limits_);
      if (parsed.state == ParseState::Incomplete) return Step::NeedInput;
      if (parsed.state == ParseState::Failed) return queueFault(c, parsed.fault);
      if (auto fault = checkHost(parsed.head.request)) return queueFault(c, *fault);
      c.inputStart += parsed.head.length;
      c.headScanned = 0;
      c.firstLineSeen = false;
      c.head = std::move(parsed.head);
      c.continueSent = false;
      data.remove_prefix(c.head->length);
    }
    BodyParse body = parseRequestBody(data, *c.head, limits_);
    if (body.state == ParseState::Failed) return queueFault(c, body.fault);
    if (body.state == ParseState::Incomplete) {
      c.inputStart += body.consumed;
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
    c.requestStarted = 0;
    c.answering = RequestHead{};
    c.answering.request.method = head.request.method;
    c.answering.keepAlive = head.keepAlive;
    c.answering.minorVersion = head.minorVersion;
    c.pending = std::make_shared<PendingAnswer>();
    owe();
    callHandler(head.request, std::make_shared<AnswerSlot>(connection, c.pending));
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

  void callHandler(const HttpRequest& request, const std::shared_ptr<AnswerSlot>& slot) {
    try {
      handler_(request, [slot](HttpResponse response) { slot->deliver(std::move(response)); });
    } catch (...) {
      slot->deliver(HttpResponse::text(500, "internal server error"));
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
  const std::shared_ptr<const UniqueFd> epoll_;
  UniqueFd wake_;
  const uint16_t port_;
  const DeferredHandler handler_;
  const LoopbackServerOptions options_;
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

  std::mutex connectionsMutex_;  // guards connections_ and evicted_
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  size_t evicted_ = 0;  // connections shut down, not yet closed by their worker

  std::mutex owedMutex_;  // guards owed_
  std::condition_variable owedDone_;
  int owed_ = 0;  // answers handed to the handler and not yet sent
};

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
                                    ntohs(address.sin_port), std::move(handler), options);
  if (auto started = server->run(); !started) return std::move(started).takeError();
  return std::unique_ptr<LoopbackServer>(std::move(server));
}

}  // namespace lumaro
