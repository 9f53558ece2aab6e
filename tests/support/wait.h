#pragma once
// Waiting for something another process does in its own time (a file it
// writes). The limit only keeps a broken test from hanging; it is never a
// performance assertion.

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// True as soon as done() is; false when it is still false after limit.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testing_support
