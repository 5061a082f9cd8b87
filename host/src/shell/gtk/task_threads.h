// Runs the page's requests off the main thread, on a fixed number of threads, and their
// completion back on the main context.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaro::shell {

// Runs `completion` on the main context (the one GTK iterates).
void runOnMain(std::function<void()> completion);

class TaskThreads {
 public:
  // The work runs on one of the pool's threads and returns the completion, which then runs
  // on the main context.
  using Work = std::function<std::function<void()>()>;

  explicit TaskThreads(int threads = 4);
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  // Runs what is queued, then joins the threads.
  ~TaskThreads();

  // Queues the work; it waits while every thread is busy.
  void run(Work work);
  // Waits until no work is queued or running; false when `limit` passed first.
  bool waitIdle(std::chrono::milliseconds limit);

 private:
  void serve();

  std::mutex mutex_;  // guards queue_, pending_ and stopping_
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<Work> queue_;
  int pending_ = 0;  // queued or running
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumaro::shell
