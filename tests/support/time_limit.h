// Runs a call against a partner that may hang (a board that stops answering, a log held by
// another process) under a time limit, so that a hang fails the test instead of the suite.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// One thread for a whole test that runs many calls under a time limit each, where a thread per
// call would be counted by a leak check: Arm before the call, Disarm after it. A call that
// outlives its limit ends the process with a message, failing the test instead of hanging it.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Arm(std::chrono::milliseconds limit, const char* what) {
    std::lock_guard<std::mutex> hold(lock_);
    deadline_ = std::chrono::steady_clock::now() + limit;
    what_ = what;
    armed_ = true;
    changed_.notify_all();
  }
  void Disarm() {
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = false;
    changed_.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!done_) {
      if (!armed_) {
        changed_.wait(hold);
        continue;
      }
      if (changed_.wait_until(hold, deadline_) == std::cv_status::timeout && armed_ && !done_ &&
          std::chrono::steady_clock::now() >= deadline_) {
        std::fprintf(stderr, "time limit passed: %s hung\n", what_);
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool done_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  const char* what_ = "";
  std::thread thread_;
};
