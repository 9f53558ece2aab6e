#pragma once
// Small drawing helpers shared by the artwork's scene and its frames.

#include <cairo.h>

#include <cstdint>
#include <numbers>
#include <string_view>

namespace artwork {

inline constexpr double kPi = std::numbers::pi;

struct RGB {
  double r, g, b;
};

// #RRGGBB as a colour.
constexpr RGB hex(uint32_t v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

inline void source(cairo_t* cr, RGB c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

inline void stop(cairo_pattern_t* p, double at, RGB c, double alpha = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, alpha);
}

// A deterministic noise source (64-bit linear congruential generator).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }

 private:
  uint64_t state_;
};

// Text placement for painted words.
enum class Align { kLeft, kCenter };

// Draws text with its top-left (kLeft) or top-centre (kCenter) at (x, y);
// returns its width in pixels. spacing adds letter spacing in pixels.
double paintText(cairo_t* cr, std::string_view text, const char* family, int weight, double size,
                 double x, double y, Align align, double spacing = 0, bool pathOnly = false);

// The gold of frames and painted words, as a vertical gradient over y0..y1.
cairo_pattern_t* goldGradient(double y0, double y1);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);

// The scene behind everything: sky, aurora, stars, moon, mountains, fjord,
// fortress and longship, foreground.
void paintScene(cairo_t* cr);

// The framed panels, the header surround, the window controls, the link and
// play buttons and the title.
void paintFrames(cairo_t* cr);

}  // namespace artwork
