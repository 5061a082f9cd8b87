// A cancellation token with a deadline, shared between the thread doing the work and the
// threads that may cancel it. Waiters register a wake-up callback (for example one that
// interrupts a blocking poll) that cancel() invokes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "result.h"

namespace lumaro {

class CancellationToken : public std::enable_shared_from_this<CancellationToken> {
 public:
  using Clock = std::chrono::steady_clock;

  // `what` names the work in the error texts: "<what> cancelled",
  // "<what> deadline exceeded".
  static std::shared_ptr<CancellationToken> withDeadline(Clock::time_point deadline,
                                                         std::string what = "operation");
  static std::shared_ptr<CancellationToken> withTimeout(Clock::duration timeout,
                                                        std::string what = "operation");

  CancellationToken(const CancellationToken&) = delete;
  CancellationToken& operator=(const CancellationToken&) = delete;

  // Idempotent. Wakes every registered waiter. After the deadline it records expiry instead.
  void cancel();
  // Cancelled, or its deadline has passed.
  bool done() const;
  // Why it is done, or nothing while it is not.
  std::optional<Error> error() const;
  Clock::time_point deadline() const { return deadline_; }

  // Keeps a wake-up callback registered for its lifetime; once destroyed, the callback is
  // neither running nor called again.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class CancellationToken;
    Subscription(std::shared_ptr<const CancellationToken> token, uint64_t id);
    void reset();
    std::shared_ptr<const CancellationToken> token_;
    uint64_t id_ = 0;
  };

  // Registers `wake`, called from the cancelling thread (at once if already cancelled).
  // It must be quick and must not touch the token.
  Subscription onCancel(std::function<void()> wake) const;

 private:
  enum class Reason { None, Cancelled, Expired };
  CancellationToken(Clock::time_point deadline, std::string what);
  void unsubscribe(uint64_t id) const;
  Error errorFor(Reason reason) const;

  const Clock::time_point deadline_;
  const std::string what_;
  mutable std::mutex mutex_;  // guards reason_, waiters_, nextId_
  Reason reason_ = Reason::None;
  mutable std::map<uint64_t, std::function<void()>> waiters_;
  mutable uint64_t nextId_ = 1;
};

using CancellationTokenPtr = std::shared_ptr<const CancellationToken>;

}  // namespace lumaro
