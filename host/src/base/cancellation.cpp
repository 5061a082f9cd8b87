/*
 * Keeps one final reason and a table of wake-up callbacks under a mutex. cancel() records the
 * reason once and runs the callbacks; onCancel() adds one and returns a Subscription that removes
 * it again. Nothing here wakes a waiter when the deadline passes: expiry shows only when done() or
 * error() reads the clock, so a waiter must limit its own wait by deadline().
 */
#include "cancellation.h"

namespace lumaro {

CancellationToken::CancellationToken(Clock::time_point deadline, std::string what)
    : deadline_(deadline), what_(std::move(what)) {}

std::shared_ptr<CancellationToken> CancellationToken::withDeadline(Clock::time_point deadline,
                                                                   std::string what) {
  // make_shared cannot reach the private constructor; shared ownership is needed because
  // onCancel() calls shared_from_this().
  return std::shared_ptr<CancellationToken>(new CancellationToken(deadline, std::move(what)));
}

std::shared_ptr<CancellationToken> CancellationToken::withTimeout(Clock::duration timeout,
                                                                  std::string what) {
  return withDeadline(Clock::now() + timeout, std::move(what));
}

void CancellationToken::cancel() {
  std::lock_guard lock(mutex_);
  if (reason_ != Reason::None) return;
  reason_ = Clock::now() >= deadline_ ? Reason::Expired : Reason::Cancelled;
  // Called under the lock so that a Subscription being destroyed waits for them.
  for (auto& [id, wake] : waiters_) wake();
}

bool CancellationToken::done() const { return error().has_value(); }

std::optional<Error> CancellationToken::error() const {
  Reason reason;
  {
    std::lock_guard lock(mutex_);
    reason = reason_;
  }
  // Expiry is worked out per call and not stored. A recorded cancellation keeps its reason even
  // after the deadline.
  if (reason == Reason::None && Clock::now() >= deadline_) reason = Reason::Expired;
  if (reason == Reason::None) return std::nullopt;
  return errorFor(reason);
}

Error CancellationToken::errorFor(Reason reason) const {
  return makeError(what_ + (reason == Reason::Cancelled ? " cancelled" : " deadline exceeded"));
}

CancellationToken::Subscription CancellationToken::onCancel(std::function<void()> wake) const {
  // Testing the reason and adding the waiter under one lock leaves no gap in which a cancellation
  // could be missed.
  std::lock_guard lock(mutex_);
  if (reason_ != Reason::None) wake();
  uint64_t id = nextId_++;
  waiters_.emplace(id, std::move(wake));
  return Subscription(shared_from_this(), id);
}

void CancellationToken::unsubscribe(uint64_t id) const {
  std::lock_guard lock(mutex_);
  waiters_.erase(id);
}

CancellationToken::Subscription::Subscription(std::shared_ptr<const CancellationToken> token,
                                              uint64_t id)
    : token_(std::move(token)), id_(id) {}

CancellationToken::Subscription::Subscription(Subscription&& other) noexcept
    : token_(std::move(other.token_)), id_(other.id_) {
  other.token_.reset();
}

CancellationToken::Subscription& CancellationToken::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    // Drops the current registration first; overwriting its id would leave that callback in the
    // token's table.
    reset();
    token_ = std::move(other.token_);
    id_ = other.id_;
    other.token_.reset();
  }
  return *this;
}

CancellationToken::Subscription::~Subscription() { reset(); }

void CancellationToken::Subscription::reset() {
  if (token_) token_->unsubscribe(id_);
  token_.reset();
}

}  // namespace lumaro
