// The bottom of the window: hover frames, the play overlay with its reason,
// the status label, the patch message line and the progress box.

#include <algorithm>
#include <cstdio>

#include "common/base/format.h"
#include "common/base/text.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/palette.h"
#include "launcher/ui/primitives.h"

namespace launcher::ui {
namespace {

namespace pal = palette;

// Maps a status tone to its colour. kGood, and any value the switch does not name, falls through
// to the good colour.
Color toneColor(StatusTone tone) {
  switch (tone) {
    case StatusTone::kBusy:
      return pal::kStatusBusy;
    case StatusTone::kWarning:
      return pal::kStatusWarning;
    case StatusTone::kBad:
      return pal::kStatusBad;
    case StatusTone::kGood:
      break;
  }
  return pal::kStatusGood;
}

// The gold underline of the two "see all" links, under their painted words.
struct Underline {
  Region id;
  int64_t x1, x2, y;
};
// Each link's underline is two x ends and one y. drawBottom draws only the underline whose region
// matches the hovered name.
constexpr Underline kUnderlines[] = {{Region::kNewsAll, 1260, 1370, 288},
                                     {Region::kEventsAll, 632, 736, 568}};

// printf rounds the percent to no decimals, so 42.6 gives "ACTUALIZANDO  43%". snprintf truncates
// anything longer than the 48-byte buffer.
std::string Updating(double progress) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "ACTUALIZANDO  %.0f%%", progress);
  return buf;
}

struct OverlayText {
  std::string title;
  std::string line;
};

// Chooses the overlay's two lines by priority. A ready gate shows the verdict, with its title
// upper-cased and its message clipped to 64. Failing that, a run at or past the download phase
// shows a percent. Failing that, a blocked gate asks for a retry, and anything else still reads as
// verifying.
OverlayText PlayOverlayText(const PaintInput& in, const AccessBlock& verdict) {
  // drawBottom calls this only when play is not possible, so a ready gate here means the verdict
  // blocks play.
  if (in.patchGate == patchGateReady) {
    return {common::UnicodeUpper(verdict.title), clip(verdict.message, 64)};
  }
  // Below kProgressDownload.from, a running patch shows no percent; it falls to the blocked or
  // verifying lines.
  if (in.patchRunning && in.patchState.Progress >= kProgressDownload.from) {
    return {Updating(in.patchState.Progress), "Espera mientras se aplican los archivos"};
  }
  if (in.patchGate == patchGateBlocked) {
    return {"ACTUALIZACIÓN REQUERIDA", "Pulsa ACTUALIZAR para reintentar"};
  }
  return {"VERIFICANDO CLIENTE...", "JUGAR se habilitará al terminar"};
}

// Byte counts take precedence over file counts. With sizes and 3 of 10 files this gives "3/10  ·
// done / total". With only file counts it gives "Verificando 3/10 archivos", and with neither it
// gives "Preparando...".
std::string DetailText(const patchUIState& s) {
  if (s.BytesTotal > 0) {
    std::string sizes = formatPatchBytes(s.BytesDone) + " / " + formatPatchBytes(s.BytesTotal);
    if (s.FilesTotal > 0) return common::Sprintf("%d/%d  ·  %s", s.FilesDone, s.FilesTotal, sizes);
    return sizes;
  }
  if (s.FilesTotal > 0) {
    return common::Sprintf("Verificando %d/%d archivos", s.FilesDone, s.FilesTotal);
  }
  return "Preparando...";
}

// Drawn over the ACTUALIZAR region, inset 4 pixels on each side, so the region's outermost
// hover-frame pixels stay visible.
void drawProgressBox(Canvas& c, const patchUIState& s) {
  const rect r = regionRect(Region::kRefresh);
  c.fill({r.x + 4, r.y + 4, r.w - 8, r.h - 8}, pal::kProgressFill);
  c.border({r.x + 4, r.y + 4, r.w - 8, r.h - 8}, pal::kProgressFrame);
  // Clamping keeps the title and the bar within 0..100 when the reported progress lies outside
  // that range.
  double p = std::clamp(s.Progress, 0.0, 100.0);
  c.text(Updating(p), {r.x + 14, r.y + 8, r.w - 28, 22}, font(kSegoeUI, 13, 700),
         pal::kProgressTitle, TextFormat::kCenter);
  c.fill({r.x + 18, r.y + 32, r.w - 36, 14}, pal::kProgressTrack);
  c.border({r.x + 18, r.y + 32, r.w - 36, 14}, pal::kTrackFrame);
  // The fill sits one pixel inside the track's frame on each side, so its full width is the
  // track's r.w - 36 less 2.
  const int64_t full = r.w - 38;
  auto width = static_cast<int64_t>(static_cast<double>(full) * p / 100);
  // With full 200, a progress of 0.5 gives 1, which is raised to 2 so that any progress above zero
  // shows. The min keeps that raise from exceeding a very narrow track.
  if (width < 2 && p > 0) width = 2;
  width = std::min(width, full);
  if (width > 0) c.fill({r.x + 19, r.y + 33, width, 12}, pal::kProgressBar);
  c.text(DetailText(s), {r.x + 12, r.y + 47, r.w - 24, 17}, font(kSegoeUI, 10, 400),
         pal::kProgressDetail, TextFormat::kCenter);
}

}  // namespace

// Paints in order: hover frames and underlines, the play overlay, the status label, the patch
// message, and the progress box. Later parts therefore lie over earlier ones.
void drawBottom(Canvas& c, const PaintInput& in) {
  const common::LauncherPayload& payload = payloadOf(in.state);
  AccessBlock verdict = operationalAccessBlock(in.state.payloadOK, payload, in.state.config);
  // Play is possible only with a ready gate and a verdict that does not block. This one flag
  // decides both JUGAR's hover frame and the overlay that covers it.
  const bool playPossible = in.patchGate == patchGateReady && !verdict.blocked;

  // The buttons' hover frames lie on their regions' outermost pixels; JUGAR
  // shows none while play is not possible.
  switch (in.hoverName) {
    case Region::kPlay:
      if (!playPossible) break;
      [[fallthrough]];
    case Region::kWebsite:
    case Region::kWebshop:
    case Region::kRefresh:
      c.border(regionRect(in.hoverName), pal::kHoverGold);
      break;
    default:
      break;
  }
  for (const Underline& u : kUnderlines) {
    if (u.id == in.hoverName) c.line(u.x1, u.y, u.x2, u.y, pal::kHoverGold);
  }

  const patchUIState& s = in.patchState;
  // The overlay fills JUGAR inset by 8 pixels, so the button never looks usable while play is not
  // possible.
  if (!playPossible) {
    const rect p = regionRect(Region::kPlay);
    c.fill({p.x + 8, p.y + 8, p.w - 16, p.h - 16}, pal::kFieldFill);
    c.border({p.x + 8, p.y + 8, p.w - 16, p.h - 16}, pal::kPlayOverlayFrame);
    OverlayText t = PlayOverlayText(in, verdict);
    c.text(t.title, {p.x + 20, p.y + 26, p.w - 40, 32}, font(kGeorgia, 21, 700),
           pal::kStatusBusy, TextFormat::kCenter);
    c.text(t.line, {p.x + 20, p.y + 60, p.w - 40, 20}, font(kSegoeUI, 11, 400),
           pal::kPlayOverlayLine, TextFormat::kCenter);
  }

  // A label with empty text draws neither the tone dot nor the text.
  StatusLabel label = launcherStatusLabel(in.state.payloadOK, in.patchGate, in.patchRunning,
                                          payload, in.state.config);
  if (!label.text.empty()) {
    const Color color = toneColor(label.tone);
    c.fill({942, 729, 10, 10}, color);
    c.text(label.text, {960, 720, 420, 26}, font(kSegoeUI, 11, 700), color, TextFormat::kLeft);
  }

  // A message of only blanks is skipped, but a shown message keeps its own spaces. A current file,
  // clipped to 34, is appended after a dot.
  if (!common::TrimSpace(s.Message).empty()) {
    std::string message = s.Message;
    if (!s.CurrentFile.empty()) message += " · " + clip(s.CurrentFile, 34);
    c.text(message, {600, 750, 318, 24}, font(kSegoeUI, 11, 600), pal::kPatchMessage,
           TextFormat::kCenter);
  }

  if (in.patchRunning) drawProgressBox(c, s);
}

}  // namespace launcher::ui
