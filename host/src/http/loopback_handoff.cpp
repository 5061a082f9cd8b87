/*
 * Brings a handler's answer back to its connection, whichever thread it comes from, and counts the
 * answers owed. Each copy of the responder shares the slot, so the slot's destructor runs once
 * nobody can answer any more.
 */
#include "loopback_handoff.h"

#include <sys/epoll.h>

namespace lumaro {

AnswerSlot::~AnswerSlot() {
  if (!answered_.load()) deliver(HttpResponse::text(500, "internal server error"));
}

void AnswerSlot::deliver(HttpResponse response) {
  // The first answer wins; a second one, such as the 500 for a handler that answered and then
  // threw, is dropped.
  if (answered_.exchange(true)) return;
  std::shared_ptr<Connection> connection = connection_.lock();
  std::lock_guard lock(pending_->mutex);
  pending_->answer = std::move(response);
  if (pending_->parked && connection) {
    pending_->parked = false;
    rearm(*connection->epoll, *connection, EPOLLOUT);
  }
}

void callHandler(const DeferredHandler& handler, const HttpRequest& request,
                 const std::shared_ptr<AnswerSlot>& slot) {
  try {
    handler(request, [slot](HttpResponse response) { slot->deliver(std::move(response)); });
  } catch (...) {
    slot->deliver(HttpResponse::text(500, "internal server error"));
  }
}

void OwedAnswers::owe() {
  std::lock_guard lock(mutex_);
  ++owed_;
}

void OwedAnswers::settle() {
  std::lock_guard lock(mutex_);
  if (--owed_ == 0) done_.notify_all();
}

void OwedAnswers::waitSettled(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  done_.wait_for(lock, grace, [this] { return owed_ == 0; });
}

}  // namespace lumaro
