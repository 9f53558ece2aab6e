// Everything framed over the scene: the title, the window controls, the
// header surround, the three panels with their headings, links and
// illustrations, the link buttons and the play button. Positions follow the
// launcher's fixed rectangles: the launcher draws its texts and hover frames
// over these.

#include <pango/pangocairo.h>

#include <cmath>
#include <string>

#include "paint_kit.h"

namespace artwork {
namespace {

// Pango reads each family string as a comma-separated list and uses the first family the system
// has, so the artwork still renders where the first font is missing.
constexpr const char* kSerif = "Georgia,Caladea,DejaVu Serif,serif";
constexpr const char* kSans = "Segoe UI,Open Sans,DejaVu Sans,sans-serif";

// kGold and kGoldDark are the middle and end stops of goldGradient, so flat ornaments match the
// gradient-filled frames drawn beside them.
const RGB kGold = hex(0xE7BA5C);
const RGB kGoldLight = hex(0xF1C664);
const RGB kGoldDark = hex(0xAC7C2B);
const RGB kIvory = hex(0xECEFF0);

// A small diamond, the frames' ornament.
void diamond(cairo_t* cr, double cx, double cy, double r, RGB c, double alpha = 1) {
  // The square's corners lie on the axes, r away from the centre, so r is half the diagonal and
  // not half a side.
  source(cr, c, alpha);
  cairo_move_to(cr, cx, cy - r);
  cairo_line_to(cr, cx + r, cy);
  cairo_line_to(cr, cx, cy + r);
  cairo_line_to(cr, cx - r, cy);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A gold frame: an outer line, a thin inner line and ornamented corners.
void goldFrame(cairo_t* cr, double x, double y, double w, double h, double inset = 5) {
  // The gradient spans only this frame's height, so every frame runs light to dark from its own
  // top to its own bottom. The pattern is destroyed after the stroke because goldGradient hands
  // ownership to the caller.
  cairo_pattern_t* gold = goldGradient(y, y + h);
  cairo_set_source(cr, gold);
  cairo_set_line_width(cr, 1.6);
  // Inset by half the 1.6 line width so the whole outer line stays inside x..x+w instead of
  // spilling half outside.
  cairo_rectangle(cr, x + 0.8, y + 0.8, w - 1.6, h - 1.6);
  cairo_stroke(cr);
  cairo_pattern_destroy(gold);
  source(cr, kGold, 0.32);
  cairo_set_line_width(cr, 1);
  // The extra 0.5 centres the 1-pixel inner line on a pixel row, so it renders sharp rather than
  // spread over two rows.
  cairo_rectangle(cr, x + inset + 0.5, y + inset + 0.5, w - 2 * inset - 1, h - 2 * inset - 1);
  cairo_stroke(cr);
  // Corners: an L of heavier gold and a diamond where the lines meet.
  const double arm = std::min(22.0, std::min(w, h) / 4);
  // Each row holds a corner point and the signs that point inward from it, so one set of drawing
  // calls serves all four corners. For the top-right row {x+w, y, -1, 1} the L runs from (x+w-2,
  // y+arm+2) up to (x+w-2, y+2) and then left to (x+w-arm-2, y+2). The arm length is min(22,
  // min(w,h)/4): a 660×245 panel gets 22, and a link button's 244×64 frame gets 16.
  const double corners[4][4] = {{x, y, 1, 1}, {x + w, y, -1, 1}, {x, y + h, 1, -1},
                                {x + w, y + h, -1, -1}};
  for (const auto& c : corners) {
    source(cr, kGoldLight);
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, c[0] + c[2] * 2, c[1] + c[3] * (arm + 2));
    cairo_line_to(cr, c[0] + c[2] * 2, c[1] + c[3] * 2);
    cairo_line_to(cr, c[0] + c[2] * (arm + 2), c[1] + c[3] * 2);
    cairo_stroke(cr);
    diamond(cr, c[0] + c[2] * (inset + 0.5), c[1] + c[3] * (inset + 0.5), 3.2, kGoldLight);
  }
}

// A translucent dark-blue panel with a soft shadow and a gold frame.
void panel(cairo_t* cr, double x, double y, double w, double h) {
  // Eight stacked rounded rectangles at 5% black each. Their centre always sits at x+w/2, y+h/2+2,
  // so the shadow falls 2 px below the panel. Where all eight overlap the shade reaches about
  // 1-0.95^8 ≈ 34%, and it thins toward the edges. The outermost (i=8) reaches 5 px left and 3 px
  // above the panel.
  for (int i = 8; i >= 1; --i) {
    source(cr, hex(0x000000), 0.05);
    roundedRect(cr, x - i + 3, y - i + 5, w + 2 * i - 6, h + 2 * i - 6, i + 2);
    cairo_fill(cr);
  }
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(fill, 0, hex(0x0A2130), 0.9);
  stop(fill, 1, hex(0x050F18), 0.92);
  cairo_set_source(cr, fill);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  goldFrame(cr, x, y, w, h);
}

// A panel heading: a diamond, the word in gold serif, a rule fading out.
void heading(cairo_t* cr, std::string_view text, double x, double y, double ruleTo) {
  // A gold diamond with a smaller diamond in the panel's fill colour on top, so it reads as a
  // hollow ring.
  diamond(cr, x + 5, y + 12, 5, kGold);
  diamond(cr, x + 5, y + 12, 2, hex(0x0A2130));
  cairo_pattern_t* gold = goldGradient(y, y + 24);
  cairo_set_source(cr, gold);
  // The glyphs are added as a path, so the gold gradient can fill them. The returned width tells
  // where the text ends, so the rule can start after it.
  double width = paintText(cr, text, kSerif, 700, 21, x + 18, y, Align::kLeft, 2.2, true);
  cairo_fill(cr);
  cairo_pattern_destroy(gold);
  // The rule starts 12 px after the text, since the text itself starts at x+18. A heading long
  // enough to reach ruleTo gets no rule at all.
  double rx = x + 30 + width;
  if (ruleTo > rx) {
    cairo_pattern_t* rule = cairo_pattern_create_linear(rx, 0, ruleTo, 0);
    stop(rule, 0, kGold, 0.7);
    stop(rule, 1, kGold, 0);
    cairo_set_source(cr, rule);
    cairo_rectangle(cr, rx, y + 13, ruleTo - rx, 1);
    cairo_fill(cr);
    cairo_pattern_destroy(rule);
  }
}

// A link's words sitting on the underline the launcher draws on hover.
void linkWords(cairo_t* cr, std::string_view text, double cx, double underlineY) {
  source(cr, hex(0xE7C57E));
  // The words are centred 6 px left of cx to make room for the chevron at cx+40. The chevron is
  // stroked in this same colour, which is still the cairo source.
  paintText(cr, text, kSans, 700, 12.5, cx - 6, underlineY - 19, Align::kCenter, 1.6);
  // A small chevron after the words.
  cairo_set_line_width(cr, 1.6);
  double ax = cx + 40, ay = underlineY - 10;
  cairo_move_to(cr, ax, ay - 4);
  cairo_line_to(cr, ax + 4, ay);
  cairo_line_to(cr, ax, ay + 4);
  cairo_stroke(cr);
  source(cr, kGold, 0.35);
  // A faint 110 px underline centred on cx, at the height where the launcher draws its own
  // underline on hover.
  cairo_rectangle(cr, cx - 55, underlineY, 110, 1);
  cairo_fill(cr);
}

void paintTitle(cairo_t* cr) {
  const double x = 62, y = 52;
  // Glow, dark outline, then the gold face.
  cairo_save(cr);
  // With pathOnly set, paintText only builds the glyph outline. The two stroke_preserve calls and
  // the final fill all reuse that one path.
  paintText(cr, "BRIGHTFOLD", kSerif, 700, 86, x, y, Align::kLeft, 6, true);
  // Widest stroke first: the 14 px faint glow, then the 5 px dark outline over it, then the
  // gradient fill. The fill covers the inner half of each stroke, so only a halo and a rim show.
  // Reversing the order would hide the outline under the glow. save/restore keeps the line width
  // and round join from leaking into later drawing.
  source(cr, hex(0xF1C664), 0.10);
  cairo_set_line_width(cr, 14);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  source(cr, hex(0x1A0F04), 0.9);
  cairo_set_line_width(cr, 5);
  cairo_stroke_preserve(cr);
  cairo_pattern_t* gold = cairo_pattern_create_linear(0, y + 12, 0, y + 100);
  stop(gold, 0, hex(0xFFF0C2));
  stop(gold, 0.45, hex(0xF1C664));
  stop(gold, 0.55, hex(0xC99234));
  stop(gold, 1, hex(0xE9B95A));
  cairo_set_source(cr, gold);
  cairo_fill(cr);
  cairo_pattern_destroy(gold);
  cairo_restore(cr);
  // The rule with its diamonds, and the tagline.
  cairo_pattern_t* rule = cairo_pattern_create_linear(x, 0, x + 620, 0);
  stop(rule, 0, kGold, 0);
  stop(rule, 0.15, kGold, 0.9);
  stop(rule, 0.85, kGold, 0.9);
  stop(rule, 1, kGold, 0);
  cairo_set_source(cr, rule);
  cairo_rectangle(cr, x, y + 132, 620, 1.2);
  cairo_fill(cr);
  cairo_pattern_destroy(rule);
  diamond(cr, x + 310, y + 132.6, 6, kGoldLight);
  diamond(cr, x + 310, y + 132.6, 2.5, hex(0x0A1A26));
  diamond(cr, x + 288, y + 132.6, 3, kGold);
  diamond(cr, x + 332, y + 132.6, 3, kGold);
  source(cr, hex(0xCFE3E6));
  paintText(cr, "CRÓNICAS DEL REINO DEL NORTE", kSans, 600, 17, x + 310, y + 146, Align::kCenter,
            5.5);
}

// The gear, minimise and close cells at the top right.
void paintWindowControls(cairo_t* cr) {
  cairo_pattern_t* bar = cairo_pattern_create_linear(0, 0, 0, 52);
  stop(bar, 0, hex(0x081825), 0.95);
  stop(bar, 1, hex(0x0B2231), 0.95);
  cairo_set_source(cr, bar);
  // The bar covers x 1253..1440 and y 0..52. The two dividers at 1302.5 and 1350.5 split it into
  // three cells for the gear, minimise and close.
  cairo_rectangle(cr, 1253, 0, 187, 52);
  cairo_fill(cr);
  cairo_pattern_destroy(bar);
  // Close cell: a deep red tint.
  source(cr, hex(0x3A1113), 0.55);
  cairo_rectangle(cr, 1351, 0, 89, 51);
  cairo_fill(cr);
  cairo_pattern_t* gold = goldGradient(0, 52);
  cairo_set_source(cr, gold);
  cairo_set_line_width(cr, 1.5);
  // With a 1.5 line width, a line at 1253.75 covers 1253..1254.5 and one at 51.25 covers 50.5..52.
  // The border therefore ends exactly on the bar's left and bottom edges.
  cairo_move_to(cr, 1253.75, 0), cairo_line_to(cr, 1253.75, 51.25), cairo_line_to(cr, 1440, 51.25);
  cairo_move_to(cr, 1302.5, 6), cairo_line_to(cr, 1302.5, 46);
  cairo_move_to(cr, 1350.5, 6), cairo_line_to(cr, 1350.5, 46);
  cairo_stroke(cr);
  cairo_pattern_destroy(gold);
  diamond(cr, 1253.75, 51.25, 4, kGoldLight);

  const RGB icon = hex(0xE7C57E);
  // Gear: a toothed ring around a hole.
  double cx = 1277.5, cy = 26, outer = 11, inner = 8.2;
  source(cr, icon);
  // Sixteen arcs of π/8 alternate between radius 11 and 8.2. cairo joins consecutive arcs with
  // straight segments, and those segments form the flanks of eight teeth.
  for (int i = 0; i < 16; ++i) {
    double a0 = i * kPi / 8, a1 = a0 + kPi / 8;
    double r = i % 2 == 0 ? outer : inner;
    cairo_arc(cr, cx, cy, r, a0, a1);
  }
  cairo_close_path(cr);
  cairo_new_sub_path(cr);
  // The hole is its own sub-path. The even-odd rule leaves it unfilled whatever its direction. The
  // fill rule is cairo state, so it is set back to winding straight after the fill.
  cairo_arc_negative(cr, cx, cy, 3.6, 2 * kPi, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // Minimise bar.
  cairo_rectangle(cr, 1316, 30, 20, 2.6);
  cairo_fill(cr);
  // Close cross.
  cairo_set_line_width(cr, 2.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The cross is centred at (1395, 26), the middle of the close cell, which spans 1351..1440. The
  // minimise bar likewise centres at 1326 in its cell.
  cairo_move_to(cr, 1387, 18), cairo_line_to(cr, 1403, 34);
  cairo_move_to(cr, 1403, 18), cairo_line_to(cr, 1387, 34);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// The frame around the header counters the launcher draws at {942, 151, 430, 76}.
void paintHeaderSurround(cairo_t* cr) {
  source(cr, hex(0x04101A), 0.85);
  // The surround reaches 12 px left and right and 11 px above and below the launcher's 430×76
  // counter block. 1157 is its horizontal centre: 930 + 454/2.
  cairo_rectangle(cr, 930, 140, 454, 98);
  cairo_fill(cr);
  goldFrame(cr, 930, 140, 454, 98, 4);
  // A crest on the top edge.
  diamond(cr, 1157, 140, 7, kGoldLight);
  diamond(cr, 1157, 140, 3, hex(0x0A1A26));
  diamond(cr, 1157, 238, 5, kGold);
}

void paintServerPanel(cairo_t* cr) {
  panel(cr, 90, 250, 660, 245);
  heading(cr, "SERVIDORES", 112, 264, 728);
  // Two row plates under the launcher's rows and load bars.
  for (double y : {308.0, 412.0}) {
    source(cr, hex(0x0D2A3C), 0.45);
    cairo_rectangle(cr, 108, y, 624, 72);
    cairo_fill(cr);
    source(cr, hex(0x425766), 0.55);
    cairo_rectangle(cr, 108.5, y + 0.5, 623, 71);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// The news illustration: a rune stone under the aurora, in a small frame.
void paintNewsIllustration(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  // The clip keeps the stars, aurora, hills and stone inside the picture. cairo_paint then fills
  // only the clipped area. The clip is undone by restore before goldFrame, so the frame is drawn
  // unclipped.
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(sky, 0, hex(0x06182A));
  stop(sky, 0.6, hex(0x0F3E4C));
  stop(sky, 1, hex(0x1A5A5E));
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  Random rnd(7);
  // Forty stars, placed only in the upper half of the picture (y up to h*0.5), with random opacity
  // from 0.3 to 0.8.
  for (int i = 0; i < 40; ++i) {
    source(cr, hex(0xDDEBFF), rnd.range(0.3, 0.8));
    cairo_arc(cr, x + rnd.range(0, w), y + rnd.range(0, h * 0.5), 0.7, 0, 2 * kPi);
    cairo_fill(cr);
  }
  // Aurora ribbon.
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  for (double px = x; px < x + w; px += 2) {
    double t = (px - x) / w;
    double top = y + 22 + 18 * std::sin(t * 5 + 1);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, top + 70);
    stop(p, 0, hex(0x6BF2B0), 0);
    stop(p, 0.15, hex(0x6BF2B0), 0.28);
    stop(p, 1, hex(0x2A5F9C), 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, px, top, 2, 70);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Hills and snow.
  source(cr, hex(0x0B2530));
  cairo_move_to(cr, x, y + h * 0.7);
  cairo_curve_to(cr, x + w * 0.3, y + h * 0.52, x + w * 0.6, y + h * 0.75, x + w, y + h * 0.6);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_fill(cr);
  source(cr, hex(0x1B3B47));
  cairo_move_to(cr, x, y + h * 0.86);
  cairo_curve_to(cr, x + w * 0.4, y + h * 0.78, x + w * 0.7, y + h * 0.9, x + w, y + h * 0.84);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_fill(cr);
  // The stone.
  double sx = x + w * 0.5, base = y + h * 0.9;
  cairo_move_to(cr, sx - 34, base);
  cairo_curve_to(cr, sx - 40, base - 60, sx - 30, base - 118, sx - 4, base - 124);
  cairo_curve_to(cr, sx + 24, base - 126, sx + 38, base - 90, sx + 34, base);
  cairo_close_path(cr);
  cairo_pattern_t* stone = cairo_pattern_create_linear(sx - 40, 0, sx + 40, 0);
  stop(stone, 0, hex(0x2F3E44));
  stop(stone, 0.6, hex(0x50626A));
  stop(stone, 1, hex(0x1E2A30));
  cairo_set_source(cr, stone);
  cairo_fill(cr);
  cairo_pattern_destroy(stone);
  // Glowing runes carved down its face.
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The same rune paths are stroked twice: first 6 px wide and faint as a glow, then 1.8 px and
  // bright as the carving on top. The width set just before the loop is overridden here.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      source(cr, hex(0x6BF2D8), 0.25), cairo_set_line_width(cr, 6);
    } else {
      source(cr, hex(0xB8FFF0), 0.95), cairo_set_line_width(cr, 1.8);
    }
    double ry = base - 104;
    // Five runes 19 px apart, from base-104 down to base-28, each a 14 px stem. The i%3 switch
    // picks one of three branch shapes, so the fourth and fifth runes repeat the first two.
    for (int i = 0; i < 5; ++i, ry += 19) {
      cairo_move_to(cr, sx - 3, ry), cairo_line_to(cr, sx - 3, ry + 14);
      switch (i % 3) {
        case 0: cairo_move_to(cr, sx - 3, ry), cairo_line_to(cr, sx + 6, ry + 6); break;
        case 1: cairo_move_to(cr, sx - 3, ry + 4), cairo_line_to(cr, sx + 6, ry), cairo_move_to(cr, sx - 3, ry + 9), cairo_line_to(cr, sx + 6, ry + 5); break;
        default: cairo_move_to(cr, sx - 9, ry + 4), cairo_line_to(cr, sx + 3, ry + 10); break;
      }
    }
    cairo_stroke(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_restore(cr);
  goldFrame(cr, x, y, w, h, 4);
}

void paintNewsPanel(cairo_t* cr) {
  panel(cr, 770, 240, 625, 250);
  heading(cr, "NOTICIAS", 792, 256, 1180);
  linkWords(cr, "VER TODAS", 1315, 288);
  paintNewsIllustration(cr, 790, 296, 215, 176);
  // A faint divider between the illustration and the text column.
  source(cr, kGold, 0.25);
  // The divider is 12 px right of the illustration's edge (790+215 = 1005).
  cairo_rectangle(cr, 1017, 306, 1, 160);
  cairo_fill(cr);
}

// The events illustration: a round shield with crossed axes.
void paintEventsIllustration(cairo_t* cr, double cx, double cy) {
  // Crossed axes behind the shield.
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Each axe is turned ±0.72 rad about the shield centre. The haft is 176 px long and centred
    // there, so its top blade pokes out beyond the 62 px shield.
    cairo_rotate(cr, side * 0.72);
    cairo_pattern_t* haft = cairo_pattern_create_linear(-4, 0, 4, 0);
    stop(haft, 0, hex(0x3A2414));
    stop(haft, 0.5, hex(0x6E4A2A));
    stop(haft, 1, hex(0x2A180C));
    cairo_set_source(cr, haft);
    cairo_rectangle(cr, -3.5, -88, 7, 176);
    cairo_fill(cr);
    cairo_pattern_destroy(haft);
    // The blade near the top end.
    cairo_pattern_t* steel = cairo_pattern_create_linear(0, -96, 0, -52);
    stop(steel, 0, hex(0xDCE6EA));
    stop(steel, 1, hex(0x6F8088));
    cairo_set_source(cr, steel);
    cairo_move_to(cr, 2, -86);
    cairo_curve_to(cr, 20, -100, 34, -96, 38, -86);
    cairo_curve_to(cr, 34, -74, 34, -62, 38, -50);
    cairo_curve_to(cr, 26, -48, 14, -56, 2, -64);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  // The shield: planks, a gold rim, a boss.
  const double r = 62;
  cairo_save(cr);
  // The clip keeps the wedges and the shading inside the circle. It is restored before the rim,
  // which must paint on the edge.
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_clip(cr);
  const RGB planks[] = {hex(0x1B4660), hex(0x8E2E2A), hex(0x1B4660), hex(0x8E2E2A),
                        hex(0x1B4660), hex(0x8E2E2A)};
  for (int i = 0; i < 6; ++i) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_move_to(cr, 0, 0);
    // Six 60° wedges starting at −π/2, so the first wedge begins straight up. Colours alternate
    // blue and red around the shield.
    cairo_arc(cr, 0, 0, r, i * kPi / 3 - kPi / 2, (i + 1) * kPi / 3 - kPi / 2);
    cairo_close_path(cr);
    source(cr, planks[i]);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  // A radial shade from a light point up and left of centre to a darker edge, which gives the flat
  // wedges a domed look.
  cairo_pattern_t* shade = cairo_pattern_create_radial(cx - 20, cy - 24, 4, cx, cy, r);
  stop(shade, 0, hex(0xFFFFFF), 0.18);
  stop(shade, 1, hex(0x000000), 0.45);
  cairo_set_source(cr, shade);
  cairo_paint(cr);
  cairo_pattern_destroy(shade);
  cairo_restore(cr);
  cairo_pattern_t* rim = goldGradient(cy - r, cy + r);
  cairo_set_source(cr, rim);
  cairo_set_line_width(cr, 6);
  // Stroking 6 px wide at radius r-3 puts the rim's outer edge exactly on the shield's radius.
  cairo_arc(cr, cx, cy, r - 3, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);
  // Twelve rivets every π/6, set on the rim's centre line.
  for (int i = 0; i < 12; ++i) {  // rivets
    double a = i * kPi / 6;
    diamond(cr, cx + std::cos(a) * (r - 3), cy + std::sin(a) * (r - 3), 1.8, hex(0xFFF0C2));
  }
  cairo_pattern_t* boss = cairo_pattern_create_radial(cx - 5, cy - 6, 2, cx, cy, 18);
  stop(boss, 0, hex(0xFFF0C2));
  stop(boss, 0.5, hex(0xD09D3A));
  stop(boss, 1, hex(0x6E4A16));
  cairo_set_source(cr, boss);
  cairo_arc(cr, cx, cy, 17, 0, 2 * kPi);
  cairo_fill(cr);
}

void paintEventsPanel(cairo_t* cr) {
  panel(cr, 60, 512, 715, 233);
  heading(cr, "EVENTOS DE HOY", 82, 528, 590);
  linkWords(cr, "VER TODOS", 684, 568);
  // Faint row lines under the launcher's five rows.
  for (int i = 0; i < 5; ++i) {
    source(cr, hex(0x425766), 0.35);
    // Rows at y 617, 645, 673, 701 and 729, 28 px apart.
    cairo_rectangle(cr, 82, 617 + 28 * i, 390, 1);
    cairo_fill(cr);
  }
  // The illustration's niche on the right.
  cairo_pattern_t* niche = cairo_pattern_create_radial(628, 652, 10, 628, 652, 140);
  stop(niche, 0, hex(0x1E5A6A), 0.55);
  stop(niche, 1, hex(0x0A2130), 0);
  cairo_set_source(cr, niche);
  cairo_rectangle(cr, 490, 580, 272, 158);
  cairo_fill(cr);
  paintEventsIllustration(cr, 628, 658);
}

// Quiet dark bands for the patch message and the status label.
void paintInfoBands(cairo_t* cr) {
  auto band = [cr](double x, double y, double w, double h) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + w, 0);
    stop(p, 0, hex(0x050E15), 0);
    // Each band fades in over its first 12% and out over its last 12% of width. For the 398 px
    // band that is about 48 px at each end.
    stop(p, 0.12, hex(0x050E15), 0.8);
    stop(p, 0.88, hex(0x050E15), 0.8);
    stop(p, 1, hex(0x050E15), 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };
  band(560, 747, 398, 30);
  band(922, 714, 480, 38);
}

void globeIcon(cairo_t* cr, double cx, double cy) {
  cairo_set_line_width(cr, 1.8);
  cairo_arc(cr, cx, cy, 14, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The scale squeezes only the path of the meridian ellipse. The matrix is restored before
  // stroking, so the line keeps an even 1.8 px width.
  cairo_scale(cr, 0.45, 1);
  cairo_arc(cr, 0, 0, 14, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, cx - 14, cy), cairo_line_to(cr, cx + 14, cy);
  cairo_move_to(cr, cx, cy - 14), cairo_line_to(cr, cx, cy + 14);
  // The latitude lines at ±7 are 24 px long. The circle's half-width there is √(14²−7²) ≈ 12.1, so
  // their ends just meet the outline.
  cairo_move_to(cr, cx - 12, cy - 7), cairo_line_to(cr, cx + 12, cy - 7);
  cairo_move_to(cr, cx - 12, cy + 7), cairo_line_to(cr, cx + 12, cy + 7);
  cairo_stroke(cr);
}

void cartIcon(cairo_t* cr, double cx, double cy) {
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, cx - 17, cy - 12);
  cairo_line_to(cr, cx - 11, cy - 12);
  cairo_line_to(cr, cx - 6, cy + 6);
  cairo_line_to(cr, cx + 12, cy + 6);
  cairo_line_to(cr, cx + 16, cy - 6);
  cairo_line_to(cr, cx - 9, cy - 6);
  cairo_stroke(cr);
  cairo_arc(cr, cx - 3, cy + 12, 2.6, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, cx + 10, cy + 12, 2.6, 0, 2 * kPi);
  cairo_fill(cr);
}

void arrowsIcon(cairo_t* cr, double cx, double cy) {
  cairo_set_line_width(cr, 2.2);
  const double r = 12;
  for (int half = 0; half < 2; ++half) {
    // Two arcs of π−0.7 each, leaving 0.35 rad gaps on both sides of each arc end.
    double a0 = half * kPi + 0.35, a1 = a0 + kPi - 0.7;
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_stroke(cr);
    double hx = cx + r * std::cos(a1), hy = cy + r * std::sin(a1);
    // (−sin, cos) is the tangent in the direction of increasing angle. The arrowhead's tip is 6 px
    // ahead of the arc's end, and its base is 1 px behind and 5 px to each side.
    double tx = -std::sin(a1), ty = std::cos(a1);  // direction of travel
    cairo_move_to(cr, hx + tx * 6, hy + ty * 6);
    cairo_line_to(cr, hx - ty * 5 - tx * 1, hy + tx * 5 - ty * 1);
    cairo_line_to(cr, hx + ty * 5 - tx * 1, hy - tx * 5 - ty * 1);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// A framed link button; the launcher draws its hover frame on the outermost
// pixels, so the gold frame sits two pixels inside.
void linkButton(cairo_t* cr, double x, double y, double w, double h, std::string_view word,
                void (*icon)(cairo_t*, double, double)) {
  cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(face, 0, hex(0x10304A));
  stop(face, 0.5, hex(0x0A2234));
  stop(face, 1, hex(0x06131D));
  cairo_set_source(cr, face);
  // The face and gold frame sit 2 px inside the rectangle, leaving the outer pixels for the
  // launcher's hover frame. A 6% white band over the upper half adds sheen.
  cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  source(cr, hex(0xFFFFFF), 0.06);
  cairo_rectangle(cr, x + 4, y + 4, w - 8, (h - 8) / 2);
  cairo_fill(cr);
  goldFrame(cr, x + 2, y + 2, w - 4, h - 4, 4);
  // The icon in a small gold ring.
  double cx = x + 40, cy = y + h / 2;
  source(cr, hex(0x06131D));
  cairo_arc(cr, cx, cy, 22, 0, 2 * kPi);
  cairo_fill(cr);
  source(cr, kGold, 0.6);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, cx, cy, 22, 0, 2 * kPi);
  cairo_stroke(cr);
  source(cr, hex(0xF1D28A));
  // Each icon function draws in the current source, which is set just before the call.
  icon(cr, cx, cy);
  source(cr, hex(0xF3E6C8));
  paintText(cr, word, kSerif, 700, 19, x + 74, y + h / 2 - 12, Align::kLeft, 1.5);
}

void paintPlayButton(cairo_t* cr) {
  const double x = 932, y = 758, w = 461, h = 102;
  // Glow around the button.
  for (int i = 10; i >= 1; --i) {
    source(cr, hex(0xF1C664), 0.025);
    roundedRect(cr, x - i, y - i, w + 2 * i, h + 2 * i, 6 + i);
    cairo_fill(cr);
  }
  cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(face, 0, hex(0xFBE3A0));
  stop(face, 0.18, hex(0xF1C664));
  stop(face, 0.55, hex(0xD09D3A));
  stop(face, 1, hex(0x9A6B22));
  cairo_set_source(cr, face);
  roundedRect(cr, x + 2, y + 2, w - 4, h - 4, 5);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  // Bevel: a light top edge, a dark inner line, an engraved inner frame.
  source(cr, hex(0xFFF4D2), 0.7);
  cairo_rectangle(cr, x + 8, y + 4, w - 16, 1.5);
  cairo_fill(cr);
  source(cr, hex(0x4A3008), 0.9);
  cairo_set_line_width(cr, 1.6);
  roundedRect(cr, x + 2.8, y + 2.8, w - 5.6, h - 5.6, 5);
  cairo_stroke(cr);
  source(cr, hex(0x6E4A16), 0.7);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x + 12.5, y + 12.5, w - 25, h - 25);
  cairo_stroke(cr);
  source(cr, hex(0xFFF0C2), 0.45);
  cairo_rectangle(cr, x + 13.5, y + 13.5, w - 27, h - 27);
  cairo_stroke(cr);
  // Knot ornaments on both sides of the word.
  for (int side = -1; side <= 1; side += 2) {
    // The ornaments sit 130 px either side of the centre. Each has a 68 px bar running outward and
    // a small end diamond 84 px from it.
    double ox = x + w / 2 + side * 130, oy = y + h / 2;
    diamond(cr, ox, oy, 9, hex(0x5A3A0E));
    diamond(cr, ox, oy, 4, hex(0xFFE7A8));
    source(cr, hex(0x5A3A0E));
    cairo_rectangle(cr, side < 0 ? ox - 80 : ox + 12, oy - 1, 68, 2);
    cairo_fill(cr);
    diamond(cr, side < 0 ? ox - 84 : ox + 84, oy, 4, hex(0x5A3A0E));
  }
  // The word, engraved: light below, dark face.
  source(cr, hex(0xFFF0C2), 0.6);
  // The light copy is 1.5 px lower and drawn first. The dark copy on top leaves only a light lower
  // edge visible, which reads as engraving.
  paintText(cr, "JUGAR", kSerif, 700, 46, x + w / 2, y + h / 2 - 28 + 1.5, Align::kCenter, 8);
  source(cr, hex(0x2A1A05));
  paintText(cr, "JUGAR", kSerif, 700, 46, x + w / 2, y + h / 2 - 28, Align::kCenter, 8);
}

}  // namespace

double paintText(cairo_t* cr, std::string_view text, const char* family, int weight, double size,
                 double x, double y, Align align, double spacing, bool pathOnly) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  // The size is absolute, in device pixels scaled to Pango units, so it does not depend on the
  // font resolution.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (spacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    // Letter spacing is given in pixels and converted to Pango units. It is skipped when zero,
    // which leaves the layout without attributes.
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(spacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  double width = logical.width - spacing;  // no spacing after the last letter
  // y is the top of the layout, and cairo_move_to sets it as the layout's origin. For centred
  // text, x is the midpoint of the width after the trailing spacing is removed.
  double left = align == Align::kCenter ? x - width / 2 : x;
  cairo_move_to(cr, left, y);
  if (pathOnly) {
    // pathOnly adds glyph outlines to the current path for the caller to fill or stroke. Otherwise
    // the text is painted at once with the current source.
    pango_cairo_layout_path(cr, layout);
  } else {
    pango_cairo_show_layout(cr, layout);
  }
  g_object_unref(layout);
  return width;
}

// The gradient runs vertically from light gold at y0 to dark at y1. The caller owns the returned
// pattern and must destroy it.
cairo_pattern_t* goldGradient(double y0, double y1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  stop(p, 0, hex(0xF7DC98));
  stop(p, 0.45, hex(0xE7BA5C));
  stop(p, 1, hex(0xAC7C2B));
  return p;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A new sub-path, so no line joins the shape to the previous current point. Corners are drawn
  // clockwise from the top right, and cairo_arc adds the straight sides between them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void paintFrames(cairo_t* cr) {
  // Painter's order: each call draws over what came before. The play button's glow is painted
  // after the link buttons, so it overlays them where they meet.
  paintTitle(cr);
  paintWindowControls(cr);
  paintHeaderSurround(cr);
  paintServerPanel(cr);
  paintNewsPanel(cr);
  paintEventsPanel(cr);
  paintInfoBands(cr);
  linkButton(cr, 55, 780, 248, 68, "SITIO WEB", globeIcon);
  linkButton(cr, 327, 780, 262, 68, "TIENDA", cartIcon);
  linkButton(cr, 614, 780, 260, 68, "ACTUALIZAR", arrowsIcon);
  paintPlayButton(cr);
}

}  // namespace artwork
