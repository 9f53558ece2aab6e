/*
 * Records each Canvas call as a DrawCall appended to calls in call order, and answers queries over
 * that list; nothing is drawn. copyBitmap returns copySucceeds, and textFits measures with the
 * advance setting instead of real fonts.
 */
#include "support/recording_canvas.h"

namespace testing_support {

using launcher::ui::Color;
using launcher::ui::rect;
using Kind = DrawCall::Kind;

void RecordingCanvas::fill(rect r, Color c) { calls.push_back({Kind::kFill, r, c}); }

void RecordingCanvas::border(rect r, Color c) { calls.push_back({Kind::kBorder, r, c}); }

void RecordingCanvas::line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Color c) {
  DrawCall call{Kind::kLine, {}, c};
  call.x1 = x1, call.y1 = y1, call.x2 = x2, call.y2 = y2;
  calls.push_back(call);
}

bool RecordingCanvas::copyBitmap(const launcher::ui::Bitmap& bitmap) {
  // The recorded rectangle is the bitmap's full size at the origin; the call carries no color.
  calls.push_back({Kind::kCopyBitmap, {0, 0, bitmap.width(), bitmap.height()}});
  return copySucceeds;
}

void RecordingCanvas::drawImage(const launcher::ui::Image&, rect dst) {
  calls.push_back({Kind::kDrawImage, dst});
}

void RecordingCanvas::drawText(std::string_view s, rect r, launcher::ui::Font f, Color c,
                               launcher::ui::TextFormat format) {
  DrawCall call{Kind::kText, r, c};
  call.text = std::string(s);
  call.face = std::string(f.face);
  call.height = f.height;
  call.weight = f.weight;
  call.format = format;
  calls.push_back(std::move(call));
}

bool RecordingCanvas::textFits(std::string_view s, rect r, launcher::ui::Font f,
                               launcher::ui::TextFormat format) {
  if (advance <= 0) return true;
  size_t characters = 0;
  // Counts UTF-8 code points: continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts
  // as one character.
  for (char c : s) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // Example: 10 characters with advance 0.5 and height 20 give a width of 100.
  const double width = static_cast<double>(characters) * advance * f.height;
  if (format != launcher::ui::TextFormat::kWrap) return width <= static_cast<double>(r.w);
  // Only whole lines count: a 60-high rectangle with height 20 holds 60 / 25 = 2 lines, so a
  // wrapped text fits when its width is at most twice r.w.
  const auto lines = static_cast<int64_t>(static_cast<double>(r.h) / (1.25 * f.height));
  return width <= static_cast<double>(lines * r.w);
}

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  for (const DrawCall& c : calls) {
    if (c.kind == Kind::kText) out.push_back(c.text);
  }
  return out;
}

std::optional<DrawCall> RecordingCanvas::textAt(rect r) const {
  std::optional<DrawCall> found;
  for (const DrawCall& c : calls) {
    // There is no early return, so a later match replaces an earlier one and the last text call at
    // r wins.
    if (c.kind == Kind::kText && c.r == r) found = c;
  }
  return found;
}

std::optional<DrawCall> RecordingCanvas::findText(std::string_view text) const {
  for (const DrawCall& c : calls) {
    if (c.kind == Kind::kText && c.text == text) return c;
  }
  return std::nullopt;
}

std::vector<DrawCall> RecordingCanvas::fillsAt(rect r) const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : calls) {
    if (c.kind == Kind::kFill && c.r == r) out.push_back(c);
  }
  return out;
}

std::vector<DrawCall> RecordingCanvas::ofKind(Kind kind) const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : calls) {
    if (c.kind == kind) out.push_back(c);
  }
  return out;
}

}  // namespace testing_support
