// The pool of bound calls: an operation whose calls wait holds only its own lane, so the other
// operations keep answering; the queue is bounded; quitting answers every queued call.
#include "call_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace lumaro::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// "host.T.Wait" blocks until opened (or closed: then it fails at once, as a closed service's
// preparation does); "host.T.Quick" answers at once.
class Gate {
 public:
  // The count rises under the lock before the notification, so waitForWaiting cannot miss a caller
  // that has arrived. Waiting releases the mutex, which lets several calls block here together. If
  // the gate is both open and closed, closed wins and the call fails.
  Result<json> pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_ || closed_; });
    --waiting_;
    if (closed_) return makeError("preparation cancelled");
    return json("passed");
  }
  void open() { set(open_); }
  void close() { set(closed_); }
  // Returns false after ten seconds instead of hanging the test when too few calls arrive.
  bool waitForWaiting(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_ >= count; });
  }

 private:
  // The flag changes under the mutex; otherwise a waiter could test it, miss the notification and
  // sleep on. Flags are never reset, so later calls pass or fail without blocking.
  void set(bool& flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
  bool closed_ = false;
};

struct Replies {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CallReply> list;

  // The callback holds a pointer to this object, which must therefore outlive the calls still
  // pending. The lock is needed because replies can arrive from pool threads while the test waits.
  CallPool::Done collect() {
    return [this](CallReply reply) {
      std::lock_guard lock(mutex);
      list.push_back(std::move(reply));
      arrived.notify_all();
    };
  }
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 10s, [&] { return list.size() >= count; });
  }
};

// The Wait handler refers to the gate without owning it, so tests declare the gate before the pool
// and it is destroyed after it.
std::shared_ptr<BoundService> serviceWith(Gate& gate) {
  auto service = std::make_shared<BoundService>();
  service->add("host.T.Wait", [&gate](const json&) { return gate.pass(); });
  service->add("host.T.Quick", [](const json& args) -> Result<json> { return args; });
  return service;
}

// Runs one call and waits for its reply.
CallReply callAndWait(CallPool& pool, const std::string& name) {
  // A promise cannot be copied, so it is shared to let the callback hold it as well.
  auto reply = std::make_shared<std::promise<CallReply>>();
  pool.submit(CallRequest{name, json::array({1})},
              [reply](CallReply r) { reply->set_value(std::move(r)); });
  auto future = reply->get_future();
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << name;
  return future.get();
}

TEST(CallPool, WaitingCallsOfOneOperationLeaveTheOthersAnswering) {
  Gate gate;
  CallPool pool(serviceWith(gate));
  Replies waited;
  for (int i = 0; i < 70; ++i)
    pool.submit(CallRequest{"host.T.Wait", json::array()}, waited.collect());
  // One blocked call is enough to go on; how many run at once is left to the pool.
  ASSERT_TRUE(gate.waitForWaiting(1));
  for (int i = 0; i < 20; ++i) {
    CallReply quick = callAndWait(pool, "host.T.Quick");
    EXPECT_FALSE(quick.failed);
    // Quick returns its arguments, so the [1] sent by callAndWait comes back under "result".
    EXPECT_EQ(quick.payload, json({{"result", json::array({1})}}));
  }
  // An unknown name is answered on the calling thread, without a lane.
  CallReply unknown = callAndWait(pool, "host.T.Missing");
  EXPECT_TRUE(unknown.failed);
  gate.open();
  ASSERT_TRUE(waited.waitFor(70));
  for (const CallReply& reply : waited.list) EXPECT_EQ(reply.payload["result"], "passed");
  EXPECT_TRUE(pool.waitIdle(1s));
}

TEST(CallPool, CallsPastTheQueueLimitAreRefusedAtOnce) {
  Gate gate;
  CallPool pool(serviceWith(gate), 4);
  Replies waited;
  for (int i = 0; i < 4; ++i)
    pool.submit(CallRequest{"host.T.Wait", json::array()}, waited.collect());
  ASSERT_TRUE(gate.waitForWaiting(1));
  // The four blocked calls fill the limit of 4, so this fifth is refused although it is for
  // another operation. Calls already running count too: at least one of the four is inside the
  // gate.
  CallReply refused = callAndWait(pool, "host.T.Quick");
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.payload, json({{"error", "too many calls waiting"}}));
  // With calls still blocked, waiting for idle must time out and report false.
  EXPECT_FALSE(pool.waitIdle(50ms));
  gate.open();
  EXPECT_TRUE(pool.waitIdle(10s));
  // The list is read without its lock because an idle pool has delivered its replies.
  EXPECT_EQ(waited.list.size(), 4u);
  // Finished calls give their places back, so the same operation is accepted again.
  EXPECT_FALSE(callAndWait(pool, "host.T.Quick").failed);
}

TEST(CallPool, QuittingAnswersEveryQueuedCall) {
  Gate gate;
  Replies waited;
  {
    CallPool pool(serviceWith(gate));
    for (int i = 0; i < 30; ++i) {
      pool.submit(CallRequest{"host.T.Wait", json::array()}, waited.collect());
    }
    ASSERT_TRUE(gate.waitForWaiting(1));
    // Closing must come before the wait: it releases the blocked calls, and the queued ones then
    // fail as soon as they start. The pool is destroyed at the end of the block, before the
    // replies are counted.
    gate.close();
    EXPECT_TRUE(pool.waitIdle(5s));
  }
  ASSERT_EQ(waited.list.size(), 30u);
  for (const CallReply& reply : waited.list) {
    EXPECT_EQ(reply.payload, json({{"error", "preparation cancelled"}}));
  }
}

}  // namespace
}  // namespace lumaro::shell
