// Runs work off the main thread and its completion back on the main context: the bound
// calls and the page's requests, several at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lumaro::shell {

class TaskThreads {
 public:
  // The work runs on a thread of its own and returns the completion, which then runs on
  // the main context (the one GTK iterates).
  using Work = std::function<std::function<void()>()>;

  TaskThreads();
  void run(Work work);
  // Waits until no work is running; false when `limit` passed first.
  bool waitIdle(std::chrono::milliseconds limit);

 private:
  struct State {
    std::mutex mutex;  // guards running
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace lumaro::shell
