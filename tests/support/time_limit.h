// Runs a call against a partner that may hang (a board that stops answering, a log held by
// another process) under a time limit, so that a hang fails the test instead of the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// True when `call` returned within `limit`. When it did not, the call is left running on a
// thread of its own (the test has failed by then; the process ends with it).
inline bool ReturnsWithin(std::chrono::milliseconds limit, std::function<void()> call) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    call();
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->finished = true;
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(shared->lock);
  return shared->done.wait_for(hold, limit, [&] { return shared->finished; });
}
