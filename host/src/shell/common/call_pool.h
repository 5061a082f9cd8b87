// Runs the page's bound calls on a small fixed set of threads of their own, never on the
// threads that receive requests. Each operation has its own lane: its calls run one at a time
// in the order they came, so calls that wait (queued preparations) hold only their own lane,
// and the other operations (progress, release) keep answering at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bound_call.h"
#include "bound_service.h"

namespace lumaro::shell {

class CallPool {
 public:
  using Done = std::function<void(CallReply)>;

  // One lane, and one thread, per operation of the service; at most `maxQueued` calls wait
  // at once over all lanes.
  explicit CallPool(std::shared_ptr<const BoundService> service, size_t maxQueued = 256);
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;
  // Lets the running calls end and answers the queued ones, then joins the threads.
  ~CallPool();

  // Runs the call and hands its reply to `done`, on a thread of the pool. An unknown name,
  // and a call arriving while too many wait, are answered at once on the calling thread.
  void submit(CallRequest request, Done done);

  // Waits until no call is queued or running; false when `limit` passed first.
  bool waitIdle(std::chrono::milliseconds limit);

 private:
  struct Lane {
    std::deque<std::pair<CallRequest, Done>> queue;
    std::condition_variable ready;
    std::thread thread;
  };
  void serve(Lane& lane);

  const std::shared_ptr<const BoundService> service_;
  const size_t maxQueued_;
  std::mutex mutex_;  // guards every lane's queue, pending_ and stopping_
  std::condition_variable idle_;
  std::map<std::string, std::unique_ptr<Lane>> lanes_;
  size_t pending_ = 0;  // queued or running
  bool stopping_ = false;
};

}  // namespace lumaro::shell
