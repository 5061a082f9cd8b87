// The loopback server's worker threads: one per usable CPU to start, one more whenever all
// of them have been stuck in slow handlers for a while, and a monitor that also runs the
// server's periodic sweep.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaro {

struct Worker {
  std::thread thread;
  std::atomic<int64_t> busySince{0};  // steady-clock nanoseconds; 0 while waiting for events
};

class WorkerPool {
 public:
  // Each worker runs `loop` until it returns; the monitor calls `sweep` every `sweepPeriod`.
  WorkerPool(std::function<void(Worker&)> loop, std::function<void()> sweep,
             std::chrono::milliseconds sweepPeriod);

  // Starts the workers and the monitor.
  void start();
  // Stops adding workers and ends the monitor.
  void stopMonitor();
  // Waits for every worker's loop to return.
  void joinWorkers();

 private:
  void spawnWorkerLocked();
  void monitorWorkers();
  bool allStuckLocked() const;

  const std::function<void(Worker&)> loop_;
  const std::function<void()> sweep_;
  const std::chrono::milliseconds sweepPeriod_;

  std::mutex mutex_;  // guards workers_ and stopping_
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stopping_ = false;
  std::condition_variable monitorWake_;
  std::thread monitor_;
};

}  // namespace lumaro
