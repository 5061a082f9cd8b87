/*
 * Runs the caller's loop on several threads, while a monitor thread wakes about every 50 ms to run
 * the sweep when due and to add a worker when all are stuck. The two sides meet in busySince, an
 * atomic that the monitor reads without stopping the worker. At shutdown stopMonitor must come
 * before joinWorkers: a monitor still running would find the emptied list, count it as all stuck
 * and start a thread that nobody joins.
 */
#include "loopback_worker_pool.h"

#include <sched.h>

#include <algorithm>

#include "loopback_connection.h"

namespace lumaro {

namespace {

// One worker per usable CPU keeps tail latency low (more threads than cores only preempt each
// other while holding a connection); slow handlers are covered by adding workers.
constexpr int kMinWorkers = 2;
constexpr int kStartWorkersCap = 8;
constexpr size_t kMaxWorkers = 64;
// A worker counts as stuck in a slow handler after this long; when all are, one is added.
constexpr auto kSlowHandler = std::chrono::milliseconds(100);
constexpr auto kMonitorPeriod = std::chrono::milliseconds(50);

int startingWorkers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // If the affinity call fails, hardware_concurrency stands in; it may return 0, which the clamp
  // raises to 2. With 16 usable CPUs the result is 8.
  int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  if (usable <= 0) usable = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(usable, kMinWorkers, kStartWorkersCap);
}

}  // namespace

WorkerPool::WorkerPool(std::function<void(Worker&)> loop, std::function<void()> sweep,
                       std::chrono::milliseconds sweepPeriod)
    : loop_(std::move(loop)), sweep_(std::move(sweep)), sweepPeriod_(sweepPeriod) {}

void WorkerPool::start() {
  std::lock_guard lock(mutex_);
  for (int i = startingWorkers(); i > 0; --i) spawnWorkerLocked();
  monitor_ = std::thread([this] { monitorWorkers(); });
}

void WorkerPool::stopMonitor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  monitorWake_.notify_all();
  if (monitor_.joinable()) monitor_.join();
}

void WorkerPool::joinWorkers() {
  std::vector<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out lets the joins run without the mutex, and a second call finds nothing to
    // join.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker->thread.join();
}

void WorkerPool::spawnWorkerLocked() {
  auto worker = std::make_unique<Worker>();
  // The Worker lives on the heap, so this pointer stays good when the vector reallocates.
  Worker* self = worker.get();
  worker->thread = std::thread([this, self] { loop_(*self); });
  workers_.push_back(std::move(worker));
}

void WorkerPool::monitorWorkers() {
  std::unique_lock lock(mutex_);
  auto nextSweep = LoopbackClock::now();
  while (!monitorWake_.wait_for(lock, kMonitorPeriod, [this] { return stopping_; })) {
    if (LoopbackClock::now() >= nextSweep) {
      // The sweep runs unlocked, so the mutex is free however long it takes; the next one is timed
      // from its end.
      lock.unlock();
      sweep_();
      lock.lock();
      nextSweep = LoopbackClock::now() + sweepPeriod_;
    }
    if (workers_.size() < kMaxWorkers && allStuckLocked()) spawnWorkerLocked();
  }
}

bool WorkerPool::allStuckLocked() const {
  int64_t now = nowNanos();
  int64_t slow = std::chrono::duration_cast<std::chrono::nanoseconds>(kSlowHandler).count();
  return std::all_of(workers_.begin(), workers_.end(), [&](const auto& worker) {
    int64_t since = worker->busySince.load(std::memory_order_relaxed);
    // One waiting worker (0), or one busy for only 80 ms, is enough to prevent growth.
    return since != 0 && now - since > slow;
  });
}

}  // namespace lumaro
