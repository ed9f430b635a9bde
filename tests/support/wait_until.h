// Waiting for what a test needs to have happened, not for a fixed time: a condition polled until
// it holds, bounded so that a partner that never gets there fails the test instead of hanging
// it. A fixed time is either too short on a loaded machine or wasted on an idle one.
#pragma once

#include <chrono>
#include <thread>

// Polls `done` about every millisecond until it returns true or `limit` has passed, and returns
// its last answer: true when it came true in time. The limit is wide on purpose; an idle
// machine gets there in a few milliseconds.
template <typename Condition>
bool WaitUntil(Condition&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
