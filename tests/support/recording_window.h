#pragma once
// The window's services for tests: counts repaint requests and records every
// box; exitProcess records the code and returns. A test may watch each
// repaint request (every published patch state asks for one) and hold a box
// open.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/state/window_services.h"

namespace testing_support {

struct RecordedBox {
  std::string text;
  std::string caption;
  launcher::BoxIcon icon;
};

class RecordingWindow : public launcher::WindowServices {
 public:
  void invalidate() override {
    ++invalidations;
    if (on_invalidate) on_invalidate();
  }
  void postRepaint() override { ++posts; }
  void box(std::string_view text, std::string_view caption, launcher::BoxIcon icon) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      boxes_.push_back({std::string(text), std::string(caption), icon});
    }
    // Like a real box, this one may keep the calling task until "closed".
    if (on_box) on_box();
  }
  void exitProcess(int code) override { exit_code = code; }

  std::vector<RecordedBox> boxes() {
    std::lock_guard<std::mutex> lock(mu_);
    return boxes_;
  }

  std::atomic<int> invalidations{0};
  std::atomic<int> posts{0};
  std::atomic<int> exit_code{-1};
  // Called inside box after it was recorded; set before any task runs.
  std::function<void()> on_box;
  // Called inside invalidate, on the caller's thread; set before any task runs.
  std::function<void()> on_invalidate;

 private:
  std::mutex mu_;
  std::vector<RecordedBox> boxes_;
};

}  // namespace testing_support
