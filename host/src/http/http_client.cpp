/*
 * Performs HTTP GETs by driving a libcurl multi handle on the caller's thread. get() creates a
 * Transfer and start() calls step() until the headers are in; read() then hands out buffered body
 * bytes and calls step() when it has none. The curl callbacks run within those calls, so the
 * transfer's own state has no lock, while the pool of idle multi handles has one. Destroying a
 * transfer returns its multi handle to the pool, where its open connections can serve a later
 * request.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "ascii_text.h"
#include "curl_handles.h"
#include "os_error.h"

namespace lumaro {

namespace {

// A single perform call rarely delivers more than one socket read; this bounds the body
// bytes held in memory should it ever do so.
constexpr size_t kPauseThreshold = 1 << 20;
constexpr long kReceiveBufferSize = 128 * 1024;
// Longest single wait; after it the loop in start() or read() comes round and the token is looked
// at again.
constexpr int kMaxPollMs = 1000;

void initCurlOnce() {
  // A local static is initialised once even when several threads create their first client
  // together.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

// "host:port" of a URL, for messages; the URL itself when it cannot be parsed.
std::string targetOf(const std::string& url) {
  UniqueCurlUrl handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  char* host = nullptr;
  char* port = nullptr;
  std::string target = url;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    target = std::string(host) + ":" + port;
  }
  // Reached on failure too: curl_free accepts null, and the host may be set although the port was
  // not.
  curl_free(host);
  curl_free(port);
  return target;
}

// Loopback is never sent through a proxy; the environment's own list is kept.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  // CURLOPT_NOPROXY overrides the environment, so its list has to be added by hand. The first
  // variable that is set and not empty is used, and the other is then ignored.
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    if (const char* value = std::getenv(name); value && *value) {
      list += ',';
      list += value;
      break;
    }
  }
  return list;
}

// libcurl's message as the end of one of ours: first word lower-cased, no final full stop.
std::string curlMessage(std::string text) {
  text = lowerFirstWord(std::move(text));
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace

struct HttpClientPool {
  std::mutex mutex;  // guards idle
  std::vector<UniqueCurlMulti> idle;

  // Takes the handle given back last, or makes a new one after releasing the lock. The result is
  // null when curl cannot create one, so the caller must check.
  UniqueCurlMulti take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        UniqueCurlMulti multi = std::move(idle.back());
        idle.pop_back();
        return multi;
      }
    }
    return UniqueCurlMulti(curl_multi_init());
  }

  // Keeps a few multi handles, and with them their open connections, for reuse.
  void give(UniqueCurlMulti multi) {
    std::lock_guard lock(mutex);
    // With four already idle, the handle is destroyed on return and its connections close.
    if (idle.size() < 4) idle.push_back(std::move(multi));
  }
};

namespace {

// One GET from set-up to the last body byte. Curl is given this object's address for its
// callbacks, so the object must stay where it is; get() keeps it on the heap.
class Transfer final : public ClientResponse {
 public:
  Transfer(std::shared_ptr<HttpClientPool> pool, CancellationTokenPtr token, std::string url)
      : pool_(std::move(pool)), token_(std::move(token)), url_(std::move(url)) {
    errorBuffer_[0] = '\0';
  }

  ~Transfer() override {
    // The order matters. The cancel callback holds the bare multi pointer, so it is dropped while
    // this transfer still owns that handle. The easy handle is then detached and freed before the
    // multi handle goes to the pool, so the next user finds nothing of this transfer in it.
    wake_ = {};
    if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
    easy_.reset();
    if (multi_) pool_->give(std::move(multi_));
  }

  Status start(const HeaderList& headers, std::chrono::milliseconds timeout) {
    if (token_) {
      if (auto error = token_->error()) return std::move(*error);
    }
    easy_.reset(curl_easy_init());
    multi_ = pool_->take();
    if (!easy_ || !multi_) return makeError("http client could not be set up");
    for (const auto& [name, value] : headers) {
      std::string line = name + ": " + value;
      curl_slist* appended = curl_slist_append(headerList_.get(), line.c_str());
      if (!appended) return makeError("http client could not be set up");
      // On success curl_slist_append returns the head of the list, which from the second header on
      // is the pointer already owned. Without release(), reset() would free the list it is about
      // to own. On failure the old list stays owned and is freed as usual.
      headerList_.release();
      headerList_.reset(appended);
    }
    noProxy_ = noProxyList();
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals, which would affect the whole process and its other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, so a 3xx answer arrives here and is judged once the headers are
    // in.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy_.c_str());
    // Covers the whole transfer, body included, so time the caller spends between read() calls
    // counts too. Zero means no limit.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "lumaro-host");
    // Curl does not copy this list, which is why it is a member that lives as long as the
    // transfer.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK)
      return makeError("http client could not be set up");
    if (token_) {
      CURLM* multi = multi_.get();
      // curl_multi_wakeup may be called from another thread. It ends a running poll, and the next
      // step() then returns the token's error.
      wake_ = token_->onCancel([multi] { curl_multi_wakeup(multi); });
    }

    // Body bytes may arrive in the same round as the headers; they wait in pending_ for the first
    // read().
    while (!headersDone_ && !finished_) {
      TRY(step());
    }
    if (!headersDone_) {
      if (result_ != CURLE_OK) return transportError();
      return makeError("answer from " + targetOf(url_) + " had no headers");
    }
    // A 3xx without a Location, such as 304, is passed to the caller as a normal answer.
    if (status_ >= 300 && status_ < 400 && hasLocation_)
      return makeError("resource redirects are not allowed");
    return {};
  }

  int status() const override { return status_; }

  Result<size_t> read(char* buffer, size_t capacity) override {
    if (capacity == 0) return size_t{0};
    // Buffered bytes are handed out before the outcome is looked at, so data received ahead of a
    // failure still reaches the caller. Zero then means the end of the body, or a zero capacity.
    while (offset_ == pending_.size()) {
      pending_.clear();
      offset_ = 0;
      if (finished_) {
        if (result_ != CURLE_OK) return transportError();
        return size_t{0};
      }
      if (paused_) {
        // Cleared before resuming, because curl_easy_pause may call onBody at once and that may
        // pause again. The loop condition then checks whether bytes came in.
        paused_ = false;
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        continue;
      }
      TRY(step());
    }
    size_t count = std::min(capacity, pending_.size() - offset_);
    std::memcpy(buffer, pending_.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  // One round: let curl work; if that brought nothing new, wait for the sockets, curl's
  // timer, the token's deadline or a wake-up from cancel().
  Status step() {
    if (token_) {
      if (auto error = token_->error()) return std::move(*error);
    }
    // The counter shows whether this round delivered headers or body. If it did, the caller gets
    // to use them before any waiting.
    uint64_t eventsBefore = events_;
    int running = 0;
    CURLMcode code = curl_multi_perform(multi_.get(), &running);
    if (code != CURLM_OK)
      return makeError(std::string("http client: ") + curl_multi_strerror(code));
    collectFinished();
    if (finished_ || events_ != eventsBefore) return {};

    long timeoutMs = kMaxPollMs;
    // Stays at -1 when curl has no timer set; the other limits then decide the wait.
    long curlTimeout = -1;
    if (curl_multi_timeout(multi_.get(), &curlTimeout) == CURLM_OK && curlTimeout >= 0)
      timeoutMs = std::min(timeoutMs, curlTimeout);
    if (token_) {
      // Rounded up, since with 0.4 ms left rounding down would give 0 and the loop would spin
      // until the deadline. A deadline already past is held at 0 below.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(token_->deadline() -
                                                               CancellationToken::Clock::now());
      timeoutMs = std::min<long>(timeoutMs, std::max<long>(0, left.count()));
    }
    // A zero timeout means that work is due now, so the wait is skipped and the next round calls
    // curl again.
    if (timeoutMs > 0) {
      code = curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(timeoutMs), nullptr);
      if (code != CURLM_OK)
        return makeError(std::string("http client: ") + curl_multi_strerror(code));
    }
    return {};
  }

  // curl_multi_perform reports just its own errors; how the transfer ended comes through this
  // message queue. result_ has a meaning only once finished_ is set.
  void collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
  }

  Error transportError() const {
    const std::string target = targetOf(url_);
    long osErrno = 0;
    // Zero when no system call failed; the messages then leave out the cause. With a refused
    // connection the text reads "connection to example:80 failed: connection refused".
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osErrno);
    const std::string cause = osErrno != 0 ? errnoText(static_cast<int>(osErrno)) : "";
    switch (result_) {
      case CURLE_COULDNT_CONNECT:
        return makeError("connection to " + target + " failed" +
                         (cause.empty() ? "" : ": " + cause));
      case CURLE_COULDNT_RESOLVE_HOST:
        return makeError("cannot resolve host of " + target);
      case CURLE_OPERATION_TIMEDOUT:
        return makeError("request to " + target + " timed out");
      case CURLE_PARTIAL_FILE:
        return makeError("connection closed before the end of the body");
      case CURLE_GOT_NOTHING:
        return makeError(target + " closed the connection without an answer");
      case CURLE_RECV_ERROR:
        return makeError("receiving from " + target + " failed" +
                         (cause.empty() ? "" : ": " + cause));
      case CURLE_SEND_ERROR:
        return makeError("sending to " + target + " failed" + (cause.empty() ? "" : ": " + cause));
      case CURLE_WEIRD_SERVER_REPLY:
        return makeError("malformed answer from " + target);
      default: {
        // The buffer holds curl's more specific text but may be empty, in which case the general
        // text for the code is used.
        std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result_);
        return makeError("request to " + target + " failed: " + curlMessage(detail));
      }
    }
  }

  // Curl calls this once per header line. One transfer can bring several blocks, such as 100 and
  // then 200, so the status and Location are gathered in the block fields and copied to the final
  // ones at the blank line.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      size_t space = line.find(' ');
      // Reads the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404. A
      // line without a space gives 0, which still ends the headers at the blank line.
      transfer->blockStatus_ = space == std::string_view::npos
                                   ? 0
                                   : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      transfer->blockLocation_ = false;
    } else if (line == "\r\n" || line == "\n") {
      // End of a header block; informational (1xx) blocks are followed by the real one.
      if (transfer->blockStatus_ >= 200 || transfer->blockStatus_ < 100) {
        transfer->headersDone_ = true;
        transfer->status_ = transfer->blockStatus_;
        transfer->hasLocation_ = transfer->blockLocation_;
        ++transfer->events_;
      }
    } else if (startsWithIgnoreCase(line, "location:")) {
      transfer->blockLocation_ = true;
    }
    // Any other count would make curl abort the transfer.
    return size * count;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    size_t length = size * count;
    if (transfer->pending_.size() - transfer->offset_ >= kPauseThreshold) {
      // Nothing is stored here: curl keeps a refused chunk and delivers it again after read()
      // resumes the transfer. Appending it as well would duplicate the bytes.
      transfer->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    transfer->pending_.append(data, length);
    ++transfer->events_;
    return length;
  }

  // Shared ownership lets a response outlive the client that made it and still return its handle.
  std::shared_ptr<HttpClientPool> pool_;
  CancellationTokenPtr token_;
  std::string url_;
  std::string noProxy_;
  UniqueCurlMulti multi_;
  UniqueCurlEasy easy_;
  UniqueCurlSlist headerList_;
  CancellationToken::Subscription wake_;
  char errorBuffer_[CURL_ERROR_SIZE];

  int blockStatus_ = 0;
  bool blockLocation_ = false;
  bool headersDone_ = false;
  int status_ = 0;
  bool hasLocation_ = false;

  std::string pending_;  // received body bytes not yet read
  size_t offset_ = 0;
  bool paused_ = false;
  uint64_t events_ = 0;  // header blocks and body chunks received
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : options_(options), pool_(std::make_shared<HttpClientPool>()) {
  initCurlOnce();
}

HttpClient::~HttpClient() = default;

Result<std::unique_ptr<ClientResponse>> HttpClient::get(const std::string& url,
                                                        const HeaderList& headers,
                                                        CancellationTokenPtr token) const {
  auto transfer = std::make_unique<Transfer>(pool_, std::move(token), url);
  // On failure the transfer is destroyed here, and its destructor returns the multi handle to the
  // pool.
  TRY(transfer->start(headers, options_.timeout));
  return std::unique_ptr<ClientResponse>(std::move(transfer));
}

}  // namespace lumaro
