/*
 * Draws a one-line progress bar on standard error, redrawn in place with a carriage return, and
 * only when standard error is a terminal. Count shows item counts, while Bytes adds sizes, rate
 * and time left. Both ask Due first, which allows one redraw per 100 ms plus the final one, then
 * call Draw. End, also run by the destructor, closes a drawn line with a newline so later output
 * starts fresh.
 */
#include "progress_bar.h"

#include <cstdio>

#include "commands.h"
#include "common/base/format.h"

namespace tool {

// Below 1024 the exact count is printed, as in "512 B". Otherwise the value is divided by 1024 up
// to TiB at most, so 1536 gives "1.5 KiB".
std::string FormatBytes(int64_t bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(bytes);
  int unit = 0;
  while (v >= 1024 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  char buf[32];
  if (unit == 0) {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
  }
  return buf;
}

ProgressBar::ProgressBar(std::string label)
    : enabled_(StderrIsTerminal()),
      label_(std::move(label)),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - std::chrono::seconds(1)) {}

ProgressBar::~ProgressBar() { End(); }

void ProgressBar::End() {
  if (drawn_) PrintErr("\n");
  drawn_ = false;
}

bool ProgressBar::Due(bool final) {
  if (!enabled_) return false;
  auto now = std::chrono::steady_clock::now();
  // Ten frames a second are plenty; drawing on every chunk would cost more
  // than the work it reports.
  if (!final && now - last_ < std::chrono::milliseconds(100)) return false;
  last_ = now;
  return true;
}

void ProgressBar::Draw(double fraction, const std::string& detail) {
  constexpr int kWidth = 30;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  // Truncates, so a fraction of 0.5 fills 15 of the 30 cells and 0.99 fills 29.
  int filled = static_cast<int>(fraction * kWidth);
  std::string bar = "\r" + label_ + " [" + std::string(filled, '#') +
                    std::string(kWidth - filled, ' ') + "] ";
  char pct[16];
  std::snprintf(pct, sizeof pct, "%3d%% ", static_cast<int>(fraction * 100));
  // Trailing blanks wipe what a longer previous line left behind.
  PrintErr(bar + pct + detail + "    ");
  drawn_ = true;
}

void ProgressBar::Count(int64_t done, int64_t total) {
  if (!Due(done >= total)) return;
  Draw(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0,
       common::Sprintf("%d/%d", done, total));
}

void ProgressBar::Bytes(int64_t done, int64_t total, const std::string& files) {
  if (!Due(done >= total)) return;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string detail = FormatBytes(done) + "/" + FormatBytes(total) + "  " +
                       FormatBytes(static_cast<int64_t>(rate)) + "/s";
  if (rate > 0 && total > done) {
    // Seconds left at the average rate since the start. For example, 120 bytes left at 1 B/s shows
    // "ETA 2:00".
    int64_t left = static_cast<int64_t>(static_cast<double>(total - done) / rate);
    char eta[32];
    std::snprintf(eta, sizeof eta, "  ETA %lld:%02lld", static_cast<long long>(left / 60),
                  static_cast<long long>(left % 60));
    detail += eta;
  }
  Draw(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0,
       detail + "  " + files);
}

}  // namespace tool
