#include "call_pool.h"

namespace lumaro::shell {

CallPool::CallPool(std::shared_ptr<const BoundService> service, size_t maxQueued)
    : service_(std::move(service)), maxQueued_(maxQueued) {
  for (const std::string& name : service_->names()) lanes_.emplace(name, std::make_unique<Lane>());
  for (auto& [name, lane] : lanes_) {
    Lane* self = lane.get();
    lane->thread = std::thread([this, self] { serve(*self); });
  }
}

CallPool::~CallPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& [name, lane] : lanes_) lane->ready.notify_all();
  for (auto& [name, lane] : lanes_) lane->thread.join();
}

void CallPool::submit(CallRequest request, Done done) {
  std::unique_lock lock(mutex_);
  auto lane = lanes_.find(request.name);
  if (lane == lanes_.end() || stopping_ || pending_ >= maxQueued_) {
    lock.unlock();
    if (lane == lanes_.end()) return done(runCall(*service_, request));
    return done(failedReply("too many calls waiting"));
  }
  ++pending_;
  lane->second->queue.emplace_back(std::move(request), std::move(done));
  lane->second->ready.notify_one();
}

bool CallPool::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return pending_ == 0; });
}

void CallPool::serve(Lane& lane) {
  std::unique_lock lock(mutex_);
  while (true) {
    lane.ready.wait(lock, [&] { return stopping_ || !lane.queue.empty(); });
    // Even when stopping, the queued calls are run: each gets its own answer (a closed
    // service answers them at once).
    if (lane.queue.empty()) return;
    auto [request, done] = std::move(lane.queue.front());
    lane.queue.pop_front();
    lock.unlock();
    CallReply reply = runCall(*service_, request);
    // The reply is handed on before the call counts as done, so that waitIdle covers it.
    done(std::move(reply));
    lock.lock();
    if (--pending_ == 0) idle_.notify_all();
  }
}

}  // namespace lumaro::shell
