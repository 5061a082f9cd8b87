#include "task_threads.h"

#include <glib.h>

#include <system_error>
#include <thread>

namespace lumaro::shell {
namespace {

void runOnMain(std::function<void()> completion) {
  if (!completion) return;
  auto* boxed = new std::function<void()>(std::move(completion));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

TaskThreads::TaskThreads() : state_(std::make_shared<State>()) {}

void TaskThreads::run(Work work) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  auto body = std::make_shared<std::function<void()>>([state = state_, work = std::move(work)] {
    std::function<void()> completion = work();
    runOnMain(std::move(completion));
    std::lock_guard lock(state->mutex);
    if (--state->running == 0) state->idle.notify_all();
  });
  try {
    std::thread([body] { (*body)(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: do the work here rather than drop it.
    (*body)();
  }
}

bool TaskThreads::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, limit, [this] { return state_->running == 0; });
}

}  // namespace lumaro::shell
