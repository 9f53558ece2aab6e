// Hover and clicks: the region under the pointer decides.

#include "launcher/ui/clicks.h"

#include <string>
#include <string_view>

#include "common/base/text.h"
#include "common/cms/endpoint.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/display_settings.h"
#include "launcher/ui/game_launch.h"
#include "launcher/ui/links.h"

namespace launcher::ui {
namespace {

constexpr std::string_view kVerifyingText =
    "El launcher está verificando y actualizando el cliente. JUGAR se habilitará "
    "automáticamente cuando termine.";
constexpr std::string_view kUnverifiedText =
    "No se pudo verificar que el cliente esté actualizado.";
// Appended to the last error or to the generic text, so every warning box tells the player how to
// check again.
constexpr std::string_view kRetryHint = "\n\nPulsa ACTUALIZAR para volver a verificar.";

void invalidate(WindowModel& w) { w.ctx.window.invalidate(); }

// Links resolve against the site of the configured CMS address.
void openLink(WindowModel& w, std::string_view link) {
  openURL(w, common::ResolveLink(w.ctx.state.config()->APIURL, link));
}

// which names a member of Links, for example &common::Links::Website; while no payload has been
// fetched yet, the click does nothing.
void openPayloadLink(WindowModel& w, std::string common::Links::*which) {
  if (auto payload = w.ctx.state.snapshot().payload) openLink(w, (*payload).Links.*which);
}

// Chooses one of three outcomes from the launch gate. When ready, the operational access check
// runs and the game launches unless blocked. A running patch or a pending gate shows the verifying
// note. Anything else shows the last patch error, trimmed, or the generic text, followed by the
// retry hint.
void clickPlay(WindowModel& w) {
  int32_t gate = w.ctx.launchGate();
  if (gate == patchGateReady) {
    StateSnapshot s = w.ctx.state.snapshot();
    common::LauncherPayload empty;
    // Without a fetched payload, the check runs against a default-constructed one that lives for
    // this call.
    const common::LauncherPayload& payload = s.payload ? *s.payload : empty;
    AccessBlock verdict = operationalAccessBlock(s.payloadOK, payload, *s.config);
    if (verdict.blocked) {
      w.ctx.window.box(verdict.message, verdict.title, BoxIcon::kWarning);
      return;
    }
    launchGame(w);
    return;
  }
  // A running patch gets the verifying note even when the gate is not pending.
  if (w.ctx.patch.patchRunning.load() != 0 || gate == patchGatePending) {
    w.ctx.window.box(kVerifyingText, "Brightfold", BoxIcon::kInformation);
    return;
  }
  std::string error(common::TrimSpace(w.ctx.patch.snapshot().LastError));
  std::string text = (error.empty() ? std::string(kUnverifiedText) : error) + std::string(kRetryHint);
  w.ctx.window.box(text, "Brightfold", BoxIcon::kWarning);
}

void toggleSettings(WindowModel& w) {
  OverlayState& o = w.st.overlay;
  // Closing also closes the list, so the list is not already open when the overlay opens again.
  // Opening reloads both files first, so the overlay shows what is on disk.
  if (o.settingsOpen) {
    o.settingsOpen = false;
    o.resolutionListOpen = false;
  } else {
    loadDisplayState(w);
    o.settingsOpen = true;
  }
}

// The entry of the open resolution list under the point, or -1.
int64_t listEntryAt(int64_t x, int64_t y) {
  // A linear scan of the resolution table; the first entry whose rectangle holds the point wins.
  for (size_t i = 0; i < common::resolutions.size(); ++i)
    if (resolutionItemRect(static_cast<int64_t>(i)).has(x, y)) return static_cast<int64_t>(i);
  return -1;
}

void pickListEntry(WindowModel& w, int64_t item) {
  OverlayState& o = w.st.overlay;
  // Stores the entry's Index field rather than its position in the table, and a hand-picked entry
  // turns the recommended choice off.
  o.selectedResolution = common::resolutions[static_cast<size_t>(item)].Index;
  o.useRecommended = false;
  o.resolutionListOpen = false;
}

}  // namespace

bool startsDrag(int64_t x, int64_t y) {
  if (y >= kDragStripHeight) return false;
  // Hit-tested as if the overlay were closed, so within the strip only the title-bar buttons
  // refuse a drag.
  switch (hitRegion(x, y, false)) {
    case Region::kClose:
    case Region::kMin:
    case Region::kGear:
      return false;
    default:
      return true;
  }
}

bool onMouseMove(WindowModel& w, int64_t x, int64_t y) {
  Region r = hitRegion(x, y, w.st.overlay.settingsOpen);
  // Moves within the same region cost no repaint.
  if (r == w.st.hoverName) return false;
  w.st.hoverName = r;
  invalidate(w);
  return true;
}

void handleClick(WindowModel& w, int64_t x, int64_t y) {
  OverlayState& o = w.st.overlay;
  // The open list takes the click first, so an entry wins over any region beneath it. A click
  // beside the entries goes on to the region switch.
  if (o.settingsOpen && o.resolutionListOpen) {
    if (int64_t item = listEntryAt(x, y); item >= 0) {
      pickListEntry(w, item);
      invalidate(w);
      return;
    }
  }
  // Cases that return skip the closing repaint; their actions repaint or change nothing drawn.
  // Cases that break repaint the window.
  switch (clickRegion(x, y, o.settingsOpen)) {
    case Region::kNone:
    case Region::kSettingsPanel:  // the panel absorbs what its entries do not take
      return;
    case Region::kClose:
      w.shell.close();
      return;
    case Region::kMin:
      w.shell.minimize();
      return;
    case Region::kGear:
      toggleSettings(w);
      break;
    case Region::kWindow:
      // 1 is windowed and 0 is fullscreen.
      o.selectedWindowMode = 1;
      break;
    case Region::kFullscreen:
      o.selectedWindowMode = 0;
      break;
    case Region::kResolution:
      o.resolutionListOpen = !o.resolutionListOpen;
      break;
    case Region::kRecommended:
      o.useRecommended = !o.useRecommended;
      // Turning recommended on replaces the selection with the screen's best resolution. Turning
      // it off keeps that resolution selected.
      if (o.useRecommended) o.selectedResolution = recommendedResolution(w).Index;
      break;
    case Region::kCancel:
      // Nothing is written; the next opening reloads the choices from the files.
      o.settingsOpen = false;
      o.resolutionListOpen = false;
      break;
    case Region::kApply:
      applyDisplay(w);  // closes the overlay and repaints itself
      return;
    case Region::kNewsAll:
      openLink(w, "/news");
      return;
    case Region::kEventsAll:
      openLink(w, "/events");
      return;
    case Region::kWebsite:
      openPayloadLink(w, &common::Links::Website);
      return;
    case Region::kWebshop:
      openPayloadLink(w, &common::Links::Webshop);
      return;
    case Region::kRefresh:
      w.ctx.log("PATCH button clicked");
      // Without an update task, the click is only logged.
      if (w.update) w.startTask(w.update);
      return;
    case Region::kPlay:
      clickPlay(w);
      break;
  }
  invalidate(w);
}

}  // namespace launcher::ui
