/*
 * Moves work to a pool of threads and its completion to the main context. run queues work under
 * the mutex, serve takes it out and runs it unlocked, and runOnMain passes on whatever the work
 * returns.
 */
#include "task_threads.h"

#include <glib.h>

namespace lumaro::shell {

void runOnMain(std::function<void()> completion) {
  if (!completion) return;
  auto* boxed = new std::function<void()>(std::move(completion));
  // On a thread that owns the main context the completion runs before this returns; otherwise it
  // is queued there.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

TaskThreads::TaskThreads(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

TaskThreads::~TaskThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskThreads::run(Work work) {
  std::lock_guard lock(mutex_);
  ++pending_;
  queue_.push_back(std::move(work));
  ready_.notify_one();
}

bool TaskThreads::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return pending_ == 0; });
}

void TaskThreads::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Tested instead of stopping_, so threads leave only once the queue is drained.
    if (queue_.empty()) return;
    Work work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    runOnMain(work());
    lock.lock();
    // Counted down after the completion is handed over, so waitIdle may return before that
    // completion has run.
    if (--pending_ == 0) idle_.notify_all();
  }
}

}  // namespace lumaro::shell
