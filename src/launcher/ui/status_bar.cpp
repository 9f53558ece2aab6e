// The bottom of the window: hover frames, the play overlay with its reason,
// the status label, the patch message line and the progress box.

#include <algorithm>
#include <cstdio>

#include "common/base/format.h"
#include "common/base/text.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/primitives.h"

namespace launcher::ui {
namespace {

constexpr Color kHoverGold = rgb(0xF3, 0xC7, 0x65);

std::string Updating(double progress) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "ACTUALIZANDO  %.0f%%", progress);
  return buf;
}

struct OverlayText {
  std::string title;
  std::string line;
};

OverlayText PlayOverlayText(const PaintInput& in, const AccessBlock& verdict) {
  if (in.patchGate == patchGateReady) {
    return {common::UnicodeUpper(verdict.title), clip(verdict.message, 64)};
  }
  if (in.patchRunning && in.patchState.Progress >= 30) {
    return {Updating(in.patchState.Progress), "Espera mientras se aplican los archivos"};
  }
  if (in.patchGate == patchGateBlocked) {
    return {"ACTUALIZACIÓN REQUERIDA", "Pulsa ACTUALIZAR para reintentar"};
  }
  return {"VERIFICANDO CLIENTE...", "JUGAR se habilitará al terminar"};
}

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

void drawProgressBox(Canvas& c, const patchUIState& s) {
  const rect r = kRefreshRect;
  c.fill({r.x + 4, r.y + 4, r.w - 8, r.h - 8}, rgb(0x07, 0x15, 0x1E));
  c.border({r.x + 4, r.y + 4, r.w - 8, r.h - 8}, rgb(0xB9, 0x91, 0x46));
  double p = std::clamp(s.Progress, 0.0, 100.0);
  c.text(Updating(p), {r.x + 14, r.y + 8, r.w - 28, 22}, font(kSegoeUI, 13, 700),
         rgb(0xEE, 0xD0, 0x8B), TextFormat::kCenter);
  c.fill({r.x + 18, r.y + 32, r.w - 36, 14}, rgb(0x0F, 0x21, 0x2D));
  c.border({r.x + 18, r.y + 32, r.w - 36, 14}, rgb(0x59, 0x6C, 0x78));
  const int64_t full = r.w - 38;
  auto width = static_cast<int64_t>(static_cast<double>(full) * p / 100);
  if (width < 2 && p > 0) width = 2;
  width = std::min(width, full);
  if (width > 0) c.fill({r.x + 19, r.y + 33, width, 12}, rgb(0xE1, 0xB4, 0x4D));
  c.text(DetailText(s), {r.x + 12, r.y + 47, r.w - 24, 17}, font(kSegoeUI, 10, 400),
         rgb(0xBE, 0xCC, 0xD6), TextFormat::kCenter);
}

}  // namespace

void drawBottom(Canvas& c, const PaintInput& in) {
  const common::LauncherPayload& payload = payloadOf(in.state);
  AccessBlock verdict = operationalAccessBlock(in.state.payloadOK, payload, in.state.config);
  const bool playPossible = in.patchGate == patchGateReady && !verdict.blocked;

  const HitEntry frames[] = {{"website", kWebsiteRect},
                             {"webshop", kWebshopRect},
                             {"refresh", kRefreshRect},
                             {"play", kPlayRect}};
  for (const HitEntry& e : frames) {
    if (e.name != in.hoverName) continue;
    if (e.name == "play" && !playPossible) continue;
    c.border(e.r, kHoverGold);
  }
  if (in.hoverName == "newsall") c.line(1260, 288, 1370, 288, kHoverGold);
  if (in.hoverName == "eventsall") c.line(632, 568, 736, 568, kHoverGold);

  const patchUIState& s = in.patchState;
  if (!playPossible) {
    const rect p = kPlayRect;
    c.fill({p.x + 8, p.y + 8, p.w - 16, p.h - 16}, rgb(0x08, 0x18, 0x22));
    c.border({p.x + 8, p.y + 8, p.w - 16, p.h - 16}, rgb(0x8E, 0x6F, 0x3A));
    OverlayText t = PlayOverlayText(in, verdict);
    c.text(t.title, {p.x + 20, p.y + 26, p.w - 40, 32}, font(kGeorgia, 21, 700),
           rgb(0xE5, 0xBE, 0x69), TextFormat::kCenter);
    c.text(t.line, {p.x + 20, p.y + 60, p.w - 40, 20}, font(kSegoeUI, 11, 400),
           rgb(0xBD, 0xCB, 0xD5), TextFormat::kCenter);
  }

  StatusLabel label = launcherStatusLabel(in.state.payloadOK, in.patchGate, in.patchRunning,
                                          payload, in.state.config);
  if (!label.text.empty()) {
    c.fill({942, 729, 10, 10}, label.color);
    c.text(label.text, {960, 720, 420, 26}, font(kSegoeUI, 11, 700), label.color,
           TextFormat::kLeft);
  }

  if (!common::TrimSpace(s.Message).empty()) {
    std::string message = s.Message;
    if (!s.CurrentFile.empty()) message += " · " + clip(s.CurrentFile, 34);
    c.text(message, {600, 750, 318, 24}, font(kSegoeUI, 11, 600), rgb(0xD5, 0xDE, 0xE5),
           TextFormat::kCenter);
  }

  if (in.patchRunning) drawProgressBox(c, s);
}

}  // namespace launcher::ui
