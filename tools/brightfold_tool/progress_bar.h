#pragma once
// A one-line progress bar on standard error, drawn only when that is a
// terminal, so scripted runs get clean output.

#include <chrono>
#include <cstdint>
#include <string>

namespace tool {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();  // ends the line if anything was drawn
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Entries done out of total.
  void Count(int64_t done, int64_t total);
  // Bytes done out of total, with the rate since the bar was made and the
  // time left at that rate; files is shown as it is ("3/10 files").
  void Bytes(int64_t done, int64_t total, const std::string& files);
  // Ends the line drawn so far, so that a message can follow on its own.
  void End();

 private:
  bool Due(bool final);
  void Draw(double fraction, const std::string& detail);

  bool enabled_;
  bool drawn_ = false;
  std::string label_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// "1.5 GiB", "820.0 KiB", "12 B".
std::string FormatBytes(int64_t bytes);

}  // namespace tool
