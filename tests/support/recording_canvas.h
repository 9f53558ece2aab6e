#pragma once
// A canvas that keeps every call with its arguments, for tests of what a frame
// draws without drawing it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/canvas.h"

namespace testing_support {

struct DrawCall {
  enum class Kind { kFill, kBorder, kLine, kText, kCopyBitmap, kDrawImage };
  Kind kind;
  launcher::ui::rect r;  // fill, border, text, drawImage
  launcher::ui::Color color = 0;
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line
  std::string text;
  std::string face;
  int height = 0, weight = 0;
  launcher::ui::TextFormat format = launcher::ui::TextFormat::kTopLeft;
};

class RecordingCanvas : public launcher::ui::Canvas {
 public:
  void fill(launcher::ui::rect r, launcher::ui::Color c) override;
  void border(launcher::ui::rect r, launcher::ui::Color c) override;
  void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, launcher::ui::Color c) override;
  bool copyBitmap(const launcher::ui::Bitmap& bitmap) override;
  void drawImage(const launcher::ui::Image& image, launcher::ui::rect dst) override;

  // When false, copyBitmap reports that the platform could not copy.
  bool copySucceeds = true;
  // The width of every character as a share of the font's height; 0: every
  // text fits its rectangle. A wrapped text fits when its width is no more
  // than its lines' (a line being 1.25 heights tall) together.
  double advance = 0;
  std::vector<DrawCall> calls;

  // Every text drawn, in order.
  std::vector<std::string> texts() const;
  // The text call whose rectangle is r, if any (the last one).
  std::optional<DrawCall> textAt(launcher::ui::rect r) const;
  // The first text call with exactly this text.
  std::optional<DrawCall> findText(std::string_view text) const;
  // The fill calls with exactly this rectangle.
  std::vector<DrawCall> fillsAt(launcher::ui::rect r) const;
  // Calls of one kind.
  std::vector<DrawCall> ofKind(DrawCall::Kind kind) const;

 protected:
  void drawText(std::string_view s, launcher::ui::rect r, launcher::ui::Font f,
                launcher::ui::Color c, launcher::ui::TextFormat format) override;
  bool textFits(std::string_view s, launcher::ui::rect r, launcher::ui::Font f,
                launcher::ui::TextFormat format) override;
};

}  // namespace testing_support
