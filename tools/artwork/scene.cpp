// The night scene: a navy-to-teal sky with an aurora and stars, a moon,
// mountain ranges over a fjord, a fortress on the cliffs and a longship.

#include <cmath>
#include <vector>

#include "paint_kit.h"

namespace artwork {
namespace {

// Match the 1440x900 surface created in main; kept as doubles so the divisions below, such as x /
// kWidth, are done in floating point.
constexpr double kWidth = 1440, kHeight = 900;
// Every layer is tied to this y. The sky gradient ends here, stars stop 40 px above it, mountain
// polygons close just below it and the water starts at it.
constexpr double kHorizon = 604;  // where the fjord's water begins

void paintSky(cairo_t* cr) {
  // The gradient runs only from 0 to the horizon. Cairo's default PAD extend fills everything
  // below with the last stop until the water covers it.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHorizon);
  stop(sky, 0, hex(0x030A14));
  stop(sky, 0.35, hex(0x071B2E));
  stop(sky, 0.7, hex(0x0B3242));
  stop(sky, 1, hex(0x145057));
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
}

// One curtain of the aurora: vertical strokes whose top follows a wave and
// whose light fades downwards.
void paintAuroraBand(cairo_t* cr, Random& rnd, double base, double amp, double wave, double phase,
                     double length, RGB top, RGB bottom, double strength) {
  cairo_set_line_width(cr, 2.2);
  // ADD makes overlapping strokes, and later bands over earlier ones, brighten rather than cover
  // each other. The OVER reset at the end keeps every later painter non-additive.
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  // Strokes start 20 px beyond each edge because each one slants 6 px to the right. A 2 px step
  // under a 2.2 px line width makes neighbours overlap into a curtain.
  for (double x = -20; x < kWidth + 20; x += 2) {
    double t = x / kWidth;
    // A main wave plus a faster ripple at 0.35 of the amplitude. With base 70 and amp 34, tops
    // fall between about 24 and 116.
    double y = base + amp * std::sin(t * wave * kPi + phase) + 0.35 * amp * std::sin(t * 13 + phase * 2);
    // Brightness rises and falls along the band, with fine rays.
    double swell = 0.5 + 0.5 * std::sin(t * 5.1 + phase * 1.7);
    // One random draw per stroke, so each band consumes about 740 values of the shared generator
    // before the next painter runs.
    double ray = 0.55 + 0.45 * std::pow(std::sin(x * 0.061 + rnd.range(0, 0.6)), 2);
    // swell lies in [0, 1] and ray in [0.55, 1], so alpha never exceeds strength. For the first
    // band that is 0.42.
    double alpha = strength * swell * ray;
    double len = length * (0.7 + 0.3 * swell);
    // Each stroke gets its own gradient along its length: transparent at the top, peaking at 12%,
    // half-strength and bluer by 45%, and gone at the end.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + len);
    stop(p, 0, top, 0);
    stop(p, 0.12, top, alpha);
    stop(p, 0.45, bottom, alpha * 0.55);
    stop(p, 1, bottom, 0);
    cairo_set_source(cr, p);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 6, y + len);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void paintStars(cairo_t* cr, Random& rnd) {
  for (int i = 0; i < 520; ++i) {
    double x = rnd.range(0, kWidth), y = rnd.range(0, kHorizon - 40);
    double size = rnd.next();
    // Stars dim toward the horizon. At the lowest allowed y of 564, the random part is scaled by
    // about 0.07, so alpha stays below roughly 0.29.
    double alpha = 0.25 + 0.65 * rnd.next() * (1 - y / kHorizon);
    source(cr, hex(0xDDEBFF), alpha);
    // About 90% of stars get radius 0.6 and the rest 1.1. The crossed ones below are a subset of
    // the large ones.
    cairo_arc(cr, x, y, size < 0.9 ? 0.6 : 1.1, 0, 2 * kPi);
    cairo_fill(cr);
    // size > 0.985 happens for about 1.5% of draws, so about 8 of the 520 stars.
    if (size > 0.985) {  // a few bright ones with a soft cross
      cairo_set_line_width(cr, 0.8);
      source(cr, hex(0xEAF4FF), 0.35);
      cairo_move_to(cr, x - 5, y), cairo_line_to(cr, x + 5, y);
      cairo_move_to(cr, x, y - 5), cairo_line_to(cr, x, y + 5);
      cairo_stroke(cr);
    }
  }
}

void paintMoon(cairo_t* cr, double cx, double cy, double r) {
  // With r = 30 the glow fades from 24 px out to 135 px. Filling a 135 px disc limits the paint to
  // where the pattern is visible.
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.8, cx, cy, r * 4.5);
  stop(glow, 0, hex(0xBFE3E8), 0.28);
  stop(glow, 1, hex(0xBFE3E8), 0);
  cairo_set_source(cr, glow);
  cairo_arc(cr, cx, cy, r * 4.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  // The inner circle is offset up and left, so the bright side of the disc faces that way.
  cairo_pattern_t* disc = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r);
  stop(disc, 0, hex(0xFBF6E4));
  stop(disc, 1, hex(0xC9D6D2));
  cairo_set_source(cr, disc);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(disc);
  // Faint maria.
  source(cr, hex(0x9FB2B2), 0.35);
  cairo_arc(cr, cx + r * 0.25, cy - r * 0.1, r * 0.28, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, cx - r * 0.3, cy + r * 0.35, r * 0.18, 0, 2 * kPi);
  cairo_fill(cr);
}

// A ridge line by midpoint displacement between fixed ends.
std::vector<double> Ridge(Random& rnd, int points, double base, double height, double rough) {
  // Every interior index is set exactly once only when points is 2^k + 1. Both callers use such
  // counts, 257 and 129.
  std::vector<double> h(points, 0);
  h[0] = base - rnd.range(0, height);
  h[points - 1] = base - rnd.range(0, height);
  for (int step = (points - 1) / 2; step >= 1; step /= 2) {
    for (int i = step; i < points - 1; i += 2 * step) {
      // The midpoint of two settled neighbours is pushed by up to ±height*rough. For the far range
      // that is ±82.5 px at the first level, then ±45 px at the next, since rough shrinks by 0.55
      // per level.
      h[i] = (h[i - step] + h[i + step]) / 2 + rnd.range(-1, 1) * height * rough;
    }
    rough *= 0.55;
  }
  // Larger y is lower on screen. Clamping to base keeps the ridge from sinking below its floor.
  for (double& v : h) v = std::min(v, base);
  return h;
}

void paintRange(cairo_t* cr, Random& rnd, double base, double height, double rough, RGB top,
                RGB bottom, double rimAlpha) {
  const int points = 257;
  std::vector<double> h = Ridge(rnd, points, base, height, rough);
  // 256 intervals span x = -20 to 1460, which is 5.78 px each.
  double step = (kWidth + 40) / (points - 1);
  // The polygon closes 2 px below the horizon so no gap shows above the water painted later.
  cairo_move_to(cr, -20, kHorizon + 2);
  for (int i = 0; i < points; ++i) cairo_line_to(cr, -20 + i * step, h[i]);
  cairo_line_to(cr, kWidth + 20, kHorizon + 2);
  cairo_close_path(cr);
  // The gradient spans from the highest possible ridge, base - height, down to the horizon.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, base - height, 0, kHorizon);
  stop(p, 0, top);
  stop(p, 1, bottom);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Snow and moonlight on the ridge.
  cairo_set_line_width(cr, 1.2);
  source(cr, hex(0xA9D8DA), rimAlpha);
  for (int i = 0; i < points; ++i) {
    double x = -20 + i * step;
    // The rim reuses the same heights as an open polyline, so only the skyline is lit, not the
    // polygon's bottom edge.
    i == 0 ? cairo_move_to(cr, x, h[i]) : cairo_line_to(cr, x, h[i]);
  }
  cairo_stroke(cr);
}

void paintFortress(cairo_t* cr) {
  RGB stone = hex(0x06121A);
  // The cliff it stands on.
  source(cr, stone);
  cairo_move_to(cr, 1190, kHorizon + 4);
  cairo_curve_to(cr, 1215, 590, 1228, 566, 1242, 560);
  cairo_line_to(cr, 1262, 548);
  cairo_line_to(cr, 1440, 540);
  cairo_line_to(cr, 1440, kHorizon + 4);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Walls, towers and the hall.
  struct Tower {
    double x, w, top, roof;
  };
  const Tower towers[] = {{1258, 22, 522, 20}, {1296, 30, 500, 30}, {1345, 24, 516, 22},
                          {1386, 26, 508, 26}};
  cairo_rectangle(cr, 1250, 536, 170, 18);
  cairo_fill(cr);
  // The crenels share one path and are filled together.
  for (double x = 1252; x < 1420; x += 9) cairo_rectangle(cr, x, 531, 5, 6);  // crenels
  cairo_fill(cr);
  for (const Tower& t : towers) {
    // The body reaches y 552, inside the wall. The roof triangle overhangs 3 px per side and is
    // filled in the same path.
    cairo_rectangle(cr, t.x, t.top, t.w, 552 - t.top);
    cairo_move_to(cr, t.x - 3, t.top);
    cairo_line_to(cr, t.x + t.w / 2, t.top - t.roof);
    cairo_line_to(cr, t.x + t.w + 3, t.top);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  // A banner on the keep.
  cairo_set_line_width(cr, 1.2);
  // The pole starts at the second tower's roof peak, x = 1296 + 30/2 = 1311, y = 500 - 30 = 470.
  // It is stroked in the stone colour still set.
  cairo_move_to(cr, 1311, 470), cairo_line_to(cr, 1311, 455);
  cairo_stroke(cr);
  source(cr, hex(0x8E2E2A));
  cairo_move_to(cr, 1311, 455);
  cairo_curve_to(cr, 1318, 453, 1322, 459, 1330, 457);
  cairo_line_to(cr, 1327, 462);
  cairo_curve_to(cr, 1320, 464, 1316, 460, 1311, 462);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Lit windows.
  const double windows[][2] = {{1265, 530}, {1305, 512}, {1315, 512}, {1310, 530}, {1352, 528},
                               {1394, 520}, {1395, 536}, {1280, 542}, {1368, 542}};
  for (const auto& w : windows) {
    // The glow is centred on the 3x5 window, hence the +1.5 and +2.5 offsets.
    cairo_pattern_t* g = cairo_pattern_create_radial(w[0] + 1.5, w[1] + 2.5, 0, w[0] + 1.5, w[1] + 2.5, 9);
    stop(g, 0, hex(0xF6C766), 0.45);
    stop(g, 1, hex(0xF6C766), 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, w[0] + 1.5, w[1] + 2.5, 9, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    source(cr, hex(0xFFD98A));
    cairo_rectangle(cr, w[0], w[1], 3, 5);
    cairo_fill(cr);
  }
}

void paintWater(cairo_t* cr, Random& rnd) {
  cairo_pattern_t* water = cairo_pattern_create_linear(0, kHorizon, 0, 760);
  stop(water, 0, hex(0x0F3F48));
  stop(water, 0.4, hex(0x0A2733));
  stop(water, 1, hex(0x050F17));
  cairo_set_source(cr, water);
  cairo_rectangle(cr, 0, kHorizon, kWidth, kHeight - kHorizon);
  cairo_fill(cr);
  cairo_pattern_destroy(water);
  // Shimmer: short bright dashes, denser under the moon and the aurora.
  for (int i = 0; i < 900; ++i) {
    // Raising next() to the power 1.6 biases dashes toward the horizon, so y falls within about
    // 606..756.
    double y = kHorizon + 2 + std::pow(rnd.next(), 1.6) * 150;
    double x = rnd.range(0, kWidth);
    // Dashes lengthen with depth. At 80 px below the horizon they are twice as long.
    double len = rnd.range(6, 38) * (1 + (y - kHorizon) / 80);
    // Brightness falls linearly with depth and would reach zero 170 px below the horizon.
    double a = rnd.range(0.05, 0.22) * (1 - (y - kHorizon) / 170);
    RGB c = rnd.next() < 0.6 ? hex(0x7FE3C4) : hex(0xCFE6EA);
    source(cr, c, std::max(0.0, a));
    cairo_rectangle(cr, x, y, len, 1);
    cairo_fill(cr);
  }
  // The moon's path on the water, under the hero area.
  for (int i = 0; i < 160; ++i) {
    // 160 rows at 0.85 px spacing cover about 136 px below the horizon.
    double y = kHorizon + 3 + i * 0.85;
    // Rows widen with depth. By row 60 the range is doubled.
    double w = rnd.range(8, 46) * (1 + i / 60.0);
    // Rows are centred on x = 1100, with ±26 px jitter.
    double x = 1100 + rnd.range(-26, 26) - w / 2;
    // Alpha fades from 0.32 to about 0.02 on the last row.
    source(cr, hex(0xEAF1E4), 0.32 * (1 - i / 170.0));
    cairo_rectangle(cr, x, y, w, 1);
    cairo_fill(cr);
  }
}

void paintLongship(cairo_t* cr, double x, double y) {
  RGB wood = hex(0x0A0F14);
  // Reflection first, faint and broken.
  source(cr, hex(0x030A10), 0.55);
  // 14 strips, each 8 px shorter, with indents cycling 0, 3 and 6 px. All share one fill.
  for (int i = 0; i < 14; ++i) {
    cairo_rectangle(cr, x + 18 + (i % 3) * 3, y + 16 + i * 3, 170 - i * 8, 2);
  }
  cairo_fill(cr);
  // Mast and sail.
  source(cr, wood);
  cairo_rectangle(cr, x + 96, y - 92, 3.5, 96);
  cairo_fill(cr);
  cairo_move_to(cr, x + 52, y - 84);
  cairo_curve_to(cr, x + 98, y - 90, x + 98, y - 90, x + 146, y - 84);
  cairo_curve_to(cr, x + 150, y - 54, x + 150, y - 38, x + 144, y - 18);
  cairo_curve_to(cr, x + 98, y - 24, x + 98, y - 24, x + 54, y - 18);
  cairo_curve_to(cr, x + 48, y - 40, x + 48, y - 60, x + 52, y - 84);
  cairo_close_path(cr);
  // The copy is taken before cairo_fill consumes the path. It is reused as the stripe clip and
  // freed afterwards.
  cairo_path_t* sail = cairo_copy_path(cr);
  cairo_pattern_t* cloth = cairo_pattern_create_linear(x + 50, 0, x + 150, 0);
  stop(cloth, 0, hex(0x5E2420));
  stop(cloth, 0.5, hex(0x8A3A2E));
  stop(cloth, 1, hex(0x4A1C1A));
  cairo_set_source(cr, cloth);
  cairo_fill(cr);
  cairo_pattern_destroy(cloth);
  // Stripes of the sail.
  cairo_save(cr);
  cairo_append_path(cr, sail);
  cairo_clip(cr);
  source(cr, hex(0xD8C39A), 0.55);
  for (double sx = x + 62; sx < x + 150; sx += 24) {
    cairo_rectangle(cr, sx, y - 95, 10, 80);
  }
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_path_destroy(sail);
  // Hull with a dragon prow and a curled stern.
  source(cr, wood);
  cairo_move_to(cr, x, y - 22);
  cairo_curve_to(cr, x + 8, y + 2, x + 30, y + 12, x + 98, y + 12);
  cairo_curve_to(cr, x + 170, y + 12, x + 190, y + 2, x + 200, y - 20);
  cairo_curve_to(cr, x + 206, y - 34, x + 214, y - 44, x + 222, y - 42);  // neck
  cairo_curve_to(cr, x + 230, y - 40, x + 228, y - 32, x + 221, y - 33);  // head
  cairo_curve_to(cr, x + 214, y - 34, x + 210, y - 20, x + 206, y - 8);
  cairo_line_to(cr, x + 190, y - 4);
  cairo_line_to(cr, x + 12, y - 4);
  cairo_curve_to(cr, x + 4, y - 14, x - 4, y - 30, x - 12, y - 32);  // stern
  cairo_curve_to(cr, x - 16, y - 26, x - 8, y - 24, x, y - 22);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Shields along the side, catching the moonlight.
  for (int i = 0; i < 8; ++i) {
    // Eight shields spaced 19 px along the hull, alternating gold and grey-blue, each with a dark
    // boss.
    double sx = x + 34 + i * 19, sy = y - 2;
    source(cr, i % 2 ? hex(0xB58A3E) : hex(0x6F8E97), 0.9);
    cairo_arc(cr, sx, sy, 6.5, 0, 2 * kPi);
    cairo_fill(cr);
    source(cr, hex(0x0A0F14));
    cairo_arc(cr, sx, sy, 1.8, 0, 2 * kPi);
    cairo_fill(cr);
  }
  // Oars.
  cairo_set_line_width(cr, 1.6);
  source(cr, wood);
  for (int i = 0; i < 7; ++i) {
    // Seven oars, each slanting 12 px back over 20 px down, stroked together.
    cairo_move_to(cr, x + 42 + i * 19, y + 4);
    cairo_line_to(cr, x + 30 + i * 19, y + 24);
  }
  cairo_stroke(cr);
}

void paintForeground(cairo_t* cr, Random& rnd) {
  // Rocky shore at the bottom left and right, then the dark base of the window.
  std::vector<double> h = Ridge(rnd, 129, 742, 46, 0.5);
  double step = (kWidth + 40) / 128;
  // The shore polygon closes along the bottom edge of the image.
  cairo_move_to(cr, -20, kHeight);
  for (int i = 0; i < 129; ++i) cairo_line_to(cr, -20 + i * step, h[i]);
  cairo_line_to(cr, kWidth + 20, kHeight);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 690, 0, kHeight);
  stop(p, 0, hex(0x07141D));
  stop(p, 0.5, hex(0x050C12));
  stop(p, 1, hex(0x03080C));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Pines on the shore at the edges of the hero area.
  auto pine = [cr](double px, double base, double height) {
    source(cr, hex(0x040B10));
    for (int tier = 0; tier < 5; ++tier) {
      double ty = base - height * (0.15 + tier * 0.18), half = height * (0.32 - tier * 0.05);
      cairo_move_to(cr, px - half, ty + height * 0.2);
      cairo_line_to(cr, px, ty - height * 0.12);
      cairo_line_to(cr, px + half, ty + height * 0.2);
      cairo_close_path(cr);
    }
    cairo_rectangle(cr, px - 1.5, base - height * 0.15, 3, height * 0.15);
    cairo_fill(cr);
  };
  pine(800, 720, 70), pine(822, 724, 54), pine(1402, 718, 84), pine(1424, 722, 62);
  pine(1382, 726, 48);
}

// A dark wash behind the title and along the bottom so painted words and
// launcher texts stay readable.
void paintShade(cairo_t* cr) {
  // Painting the whole surface is bounded by the pattern. The 0.55 wash holds inside 40 px of
  // (330, 135) and is transparent past 430 px.
  cairo_pattern_t* title = cairo_pattern_create_radial(330, 135, 40, 330, 135, 430);
  stop(title, 0, hex(0x02070C), 0.55);
  stop(title, 1, hex(0x02070C), 0);
  cairo_set_source(cr, title);
  cairo_paint(cr);
  cairo_pattern_destroy(title);
  cairo_pattern_t* vignette =
      cairo_pattern_create_radial(kWidth / 2, kHeight / 2, 380, kWidth / 2, kHeight / 2, 900);
  stop(vignette, 0, hex(0x000000), 0);
  stop(vignette, 1, hex(0x000000), 0.45);
  cairo_set_source(cr, vignette);
  cairo_paint(cr);
  cairo_pattern_destroy(vignette);
}

}  // namespace

void paintScene(cairo_t* cr) {
  // A fixed seed makes every run produce the same image. All random painters share this generator,
  // so their call order and draw counts decide what each later one receives.
  Random rnd(0x42726967687466ULL);
  // Layers are painted back to front, and the shade goes last over everything.
  paintSky(cr);
  paintStars(cr, rnd);
  paintAuroraBand(cr, rnd, 70, 34, 2.2, 0.4, 240, hex(0x6BF2B0), hex(0x1F7F86), 0.42);
  paintAuroraBand(cr, rnd, 150, 46, 1.6, 2.1, 300, hex(0x3FE0A6), hex(0x2A5F9C), 0.30);
  paintAuroraBand(cr, rnd, 28, 22, 3.1, 4.0, 170, hex(0xB58CF0), hex(0x3FBFA8), 0.16);
  // The moon's opaque disc is drawn after the aurora, so it covers the bands behind it.
  paintMoon(cr, 842, 86, 30);
  // The far, higher and lighter range is drawn first. The nearer, darker one overlaps it.
  paintRange(cr, rnd, kHorizon - 30, 150, 0.55, hex(0x1C4A5A), hex(0x123340), 0.28);
  paintRange(cr, rnd, kHorizon - 4, 96, 0.6, hex(0x0F2A37), hex(0x0A1F2A), 0.18);
  paintWater(cr, rnd);
  paintFortress(cr);
  paintLongship(cr, 960, 640);
  paintForeground(cr, rnd);
  paintShade(cr);
}

}  // namespace artwork
