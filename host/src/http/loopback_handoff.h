// A request handed from a loopback connection to the handler, and its answer coming back:
// the responder's slot, the call itself and the count of answers still owed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "http_types.h"
#include "loopback_connection.h"
#include "loopback_server.h"

namespace lumaro {

// The responder's side of a pending answer. Dropped unanswered, it answers 500.
class AnswerSlot {
 public:
  AnswerSlot(std::weak_ptr<Connection> connection, std::shared_ptr<PendingAnswer> pending)
      : connection_(std::move(connection)), pending_(std::move(pending)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot();

  // Stores the answer; a connection whose worker has left is re-armed to send it.
  void deliver(HttpResponse response);

 private:
  std::weak_ptr<Connection> connection_;
  std::shared_ptr<PendingAnswer> pending_;
  std::atomic<bool> answered_{false};
};

// Calls the handler with a responder bound to the slot; an exception answers 500.
void callHandler(const DeferredHandler& handler, const HttpRequest& request,
                 const std::shared_ptr<AnswerSlot>& slot);

// Answers handed to the handler and not yet sent, so that stopping can wait for them.
class OwedAnswers {
 public:
  void owe();
  void settle();
  // Waits until none is owed, or at most `grace`.
  void waitSettled(std::chrono::milliseconds grace);

 private:
  std::mutex mutex_;  // guards owed_
  std::condition_variable done_;
  int owed_ = 0;
};

}  // namespace lumaro
