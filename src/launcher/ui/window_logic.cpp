// Hover, clicks, the settings overlay, game launch and links: the window's
// behaviour as plain logic over the launcher context and the window shell.

#include "launcher/ui/window_logic.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "common/base/text.h"
#include "common/cms/endpoint.h"
#include "common/display/game_path.h"
#include "common/os/file.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/settings_view.h"

namespace launcher::ui {
namespace {

// Shown when JUGAR is pressed while a patch runs or the gate is still pending.
constexpr std::string_view kVerifyingText =
    "El launcher está verificando y actualizando el cliente. JUGAR se habilitará "
    "automáticamente cuando termine.";
constexpr std::string_view kUnverifiedText =
    "No se pudo verificar que el cliente esté actualizado.";
// Appended to whatever reason clickPlay gives when the gate is neither ready nor pending and no
// patch runs.
constexpr std::string_view kRetryHint = "\n\nPulsa ACTUALIZAR para volver a verificar.";

void invalidate(WindowModel& w) { w.ctx.window.invalidate(); }

// Resolves relative links against the CMS address before openURL vets the result.
void openLink(WindowModel& w, const std::string& apiURL, std::string_view link) {
  openURL(w, common::ResolveLink(apiURL, link));
}

// There are three outcomes by gate. A ready gate launches, or shows the blocking verdict in a box.
// A running patch or pending gate shows the waiting box. Any other gate shows the last patch
// error, or a stock text when that is blank, plus the retry hint.
void clickPlay(WindowModel& w) {
  int32_t gate = w.ctx.patch.patchGate.load();
  if (gate == patchGateReady) {
    StateSnapshot s = w.ctx.state.snapshot();
    // A missing payload is judged as an empty one instead of being dereferenced.
    common::LauncherPayload empty;
    const common::LauncherPayload& payload = s.payload ? *s.payload : empty;
    // The verdict is recomputed here from a fresh snapshot, not taken from the last paint.
    AccessBlock verdict = operationalAccessBlock(s.payloadOK, payload, *s.config);
    if (verdict.blocked) {
      w.ctx.window.box(verdict.message, verdict.title, BoxIcon::kWarning);
      return;
    }
    launchGame(w);
    return;
  }
  if (w.ctx.patch.patchRunning.load() != 0 || gate == patchGatePending) {
    w.ctx.window.box(kVerifyingText, "Brightfold", BoxIcon::kInformation);
    return;
  }
  std::string error(common::TrimSpace(w.ctx.patch.snapshot().LastError));
  std::string text = (error.empty() ? std::string(kUnverifiedText) : error) + std::string(kRetryHint);
  w.ctx.window.box(text, "Brightfold", BoxIcon::kWarning);
}

// The entry of the open resolution list under the point, or -1.
int64_t listEntryAt(int64_t x, int64_t y) {
  // Entries are tested in list order, and the first rectangle holding the point wins.
  for (size_t i = 0; i < common::resolutions.size(); ++i)
    if (resolutionItemRect(static_cast<int64_t>(i)).has(x, y)) return static_cast<int64_t>(i);
  return -1;
}

// The overlay's clicks; true when the click was taken (or absorbed).
bool overlayClick(WindowModel& w, int64_t x, int64_t y) {
  // Rectangles are tested in this fixed order. The resolution field wins over any list entry under
  // it, and an open list's entries win over the check box, cancel, apply and the panel.
  OverlayState& o = w.st.overlay;
  if (kWindowRect.has(x, y)) {
    o.selectedWindowMode = 1;
  } else if (kFullscreenRect.has(x, y)) {
    o.selectedWindowMode = 0;
  } else if (kResolutionRect.has(x, y)) {
    o.resolutionListOpen = !o.resolutionListOpen;
  } else if (int64_t item = o.resolutionListOpen ? listEntryAt(x, y) : -1; item >= 0) {
    // Stores the entry's Index, not its position, which is the value the list highlight and the
    // field's lookup use.
    o.selectedResolution = common::resolutions[static_cast<size_t>(item)].Index;
    // Picking a resolution by hand switches the recommended choice off.
    o.useRecommended = false;
    o.resolutionListOpen = false;
  } else if (kRecommendedRect.has(x, y)) {
    o.useRecommended = !o.useRecommended;
    // Turning the choice on replaces the selection with the screen's best resolution. Turning it
    // off leaves that resolution selected.
    if (o.useRecommended) o.selectedResolution = recommendedResolution(w).Index;
  } else if (kCancelRect.has(x, y)) {
    o.settingsOpen = false;
    // Cancel only closes the overlay. Edits stay in the overlay state until loadDisplayState
    // reloads them on the next open.
    o.resolutionListOpen = false;
  } else if (kApplyRect.has(x, y)) {
    applyDisplay(w);  // closes the overlay and repaints itself
    return true;
  } else if (kSettingsPanelRect.has(x, y)) {
    // Other clicks on the panel stop here, so nothing beneath the overlay reacts, and no repaint
    // follows.
    return true;  // absorbed
  } else {
    // Outside the panel, the click falls through to the main window's targets.
    return false;
  }
  // Each branch that changed overlay state ends with this one repaint.
  invalidate(w);
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cast keeps bytes above 0x7F from reaching isalnum as negative values.
bool isHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

}  // namespace

void startDetachedTask(std::function<void()> work) { std::thread(std::move(work)).detach(); }

// A screen 200 pixels wider than the window gives x = 100, and an odd difference drops the half
// pixel. A screen narrower than the window gives 0 on that axis.
WindowOrigin windowOrigin(ScreenSize screen) {
  return {std::max<int64_t>(0, (screen.width - kWindowWidth) / 2),
          std::max<int64_t>(0, (screen.height - kWindowHeight) / 2)};
}

bool startsDrag(int64_t x, int64_t y) {
  // Only presses in the top 42 rows can drag. The close, minimise and gear buttons there are
  // excluded, so their clicks reach handleClick.
  if (y >= kDragStripHeight) return false;
  return !kCloseRect.has(x, y) && !kMinRect.has(x, y) && !kGearRect.has(x, y);
}

bool onMouseMove(WindowModel& w, int64_t x, int64_t y) {
  // The overlay's open flag is passed so the hit name follows whichever layer is on top.
  std::string_view name = hitName(x, y, w.st.overlay.settingsOpen);
  if (name == w.st.hoverName) return false;
  w.st.hoverName = std::string(name);
  invalidate(w);
  return true;
}

// The title buttons are checked first, so they work even with the overlay open. A click the
// overlay does not take then reaches the links, ACTUALIZAR and JUGAR.
void handleClick(WindowModel& w, int64_t x, int64_t y) {
  OverlayState& o = w.st.overlay;
  if (kCloseRect.has(x, y)) {
    w.shell.close();
    return;
  }
  if (kMinRect.has(x, y)) {
    w.shell.minimize();
    return;
  }
  if (kGearRect.has(x, y)) {
    // Closing through the gear keeps unapplied edits in the overlay state, as cancel does. Opening
    // first reloads the values from the files.
    if (o.settingsOpen) {
      o.settingsOpen = false;
      o.resolutionListOpen = false;
    } else {
      // Loaded before the overlay is marked open, so its first paint shows the stored values.
      loadDisplayState(w);
      o.settingsOpen = true;
    }
    invalidate(w);
    return;
  }
  if (o.settingsOpen && overlayClick(w, x, y)) return;

  // Links resolve against the site of the configured CMS address.
  StateSnapshot s = w.ctx.state.snapshot();
  const std::string& apiURL = s.config->APIURL;
  if (kNewsAllRect.has(x, y)) {
    openLink(w, apiURL, "/news");
  } else if (kEventsAllRect.has(x, y)) {
    openLink(w, apiURL, "/events");
  } else if (kWebsiteRect.has(x, y)) {
    // Website and webshop need a loaded payload; without one, the click does nothing.
    if (s.payload) openLink(w, apiURL, s.payload->Links.Website);
  } else if (kWebshopRect.has(x, y)) {
    if (s.payload) openLink(w, apiURL, s.payload->Links.Webshop);
  } else if (kRefreshRect.has(x, y)) {
    w.ctx.log("PATCH button clicked");
    // The task captures only the context's address, not the model, so the context must stay alive
    // while the patch run is going.
    LauncherContext* ctx = &w.ctx;
    w.startTask([ctx] { runPatchUpdate(*ctx, true); });
  } else if (kPlayRect.has(x, y)) {
    clickPlay(w);
    // A repaint is requested whichever path clickPlay took.
    invalidate(w);
  }
}

PaintInput paintInput(WindowModel& w, const Background* background) {
  // Each shared value is read once here, so the paint code works from this struct and reads no
  // shared state itself.
  PaintInput in;
  StateSnapshot s = w.ctx.state.snapshot();
  in.state.payload = s.payload;
  in.state.payloadOK = s.payloadOK;
  in.state.payloadErr = s.payloadErr;
  in.state.config = *s.config;
  in.patchGate = w.ctx.patch.patchGate.load();
  in.patchRunning = w.ctx.patch.patchRunning.load() != 0;
  in.patchState = w.ctx.patch.snapshot();
  in.hoverName = w.st.hoverName;
  in.overlay = w.st.overlay;
  ScreenSize screen = w.shell.screenSize();
  in.screenWidth = screen.width;
  in.screenHeight = screen.height;
  in.background = background;
  return in;
}

// Asks the shell for the screen on every call, so the result follows the current screen size.
common::Resolution recommendedResolution(WindowModel& w) {
  ScreenSize screen = w.shell.screenSize();
  return common::BestResolutionForScreen(screen.width, screen.height);
}

void loadDisplayState(WindowModel& w) {
  OverlayState& o = w.st.overlay;
  // The whole record is kept so applyDisplay can write back its account and language unchanged.
  w.st.loadedDisplay = common::ReadGameDisplay(w.ctx.layout.LauncherOption).display;
  o.selectedResolution = w.st.loadedDisplay.DevModeIndex;
  o.selectedWindowMode = w.st.loadedDisplay.WindowMode;
  o.useRecommended = common::LoadDisplayPrefs(w.ctx.layout.DisplayPrefs).use_recommended;
  // With the preference on, the stored resolution is replaced by the screen's recommended one.
  if (o.useRecommended) o.selectedResolution = recommendedResolution(w).Index;
}

void applyDisplay(WindowModel& w) {
  OverlayState& o = w.st.overlay;
  // The recommended resolution is recomputed at apply time instead of being read from the overlay.
  int64_t index = o.useRecommended ? recommendedResolution(w).Index : o.selectedResolution;
  common::Status written =
      common::WriteGameDisplay(w.ctx.layout.LauncherOption, index, o.selectedWindowMode,
                               w.st.loadedDisplay.Account, w.st.loadedDisplay.Language);
  // After a failed write nothing else changes: the overlay stays open with its edits, and the
  // preference is not saved.
  if (!written) {
    w.ctx.window.box("No se pudo guardar LauncherOption.if:\n" + written.error().message(),
                     "Configuración", BoxIcon::kError);
    return;
  }
  (void)common::SaveDisplayPrefs(w.ctx.layout.DisplayPrefs, o.useRecommended);
  // Reached only once the game file is written; the preference save just before has its result
  // dropped. The kept record then mirrors what was written.
  w.st.loadedDisplay.DevModeIndex = index;
  w.st.loadedDisplay.WindowMode = o.selectedWindowMode;
  o.selectedResolution = index;
  o.settingsOpen = false;
  o.resolutionListOpen = false;
  invalidate(w);
  w.ctx.window.box("Configuración de pantalla guardada.\n\nSe aplicará al iniciar el juego.",
                   "Brightfold", BoxIcon::kInformation);
}

void launchGame(WindowModel& w) {
  std::shared_ptr<const common::Config> config = w.ctx.state.config();
  common::GamePath where = common::ResolveGamePath(*config, w.ctx.layout.Dir);
  // A missing executable is reported before any attempt to start the game.
  if (!common::os::Exists(where.executable)) {
    w.ctx.window.box("No se encontró el ejecutable del juego:\n" + where.executable, "Brightfold",
                     BoxIcon::kError);
    return;
  }
  // A value in failed is the platform's refusal code, and it is shown in the box.
  std::optional<int64_t> failed = w.shell.startGame(
      {where.executable, config->GameArguments, where.working_directory, config->RunGameAsAdmin});
  if (failed) {
    w.ctx.window.box("Windows no pudo iniciar el juego. Código: " + std::to_string(*failed),
                     "Brightfold", BoxIcon::kError);
    return;
  }
  // Closing takes precedence when both options are set.
  if (config->CloseOnLaunch) {
    w.shell.close();
  } else if (config->MinimizeOnLaunch) {
    w.shell.minimize();
  }
}

// Returns the trimmed text unchanged, or "" when refused. The scheme is compared without regard to
// case, so "HTTPS" passes.
std::string openableURL(std::string_view address) {
  std::string_view a = common::TrimSpace(address);
  size_t colon = a.find("://");
  // Without "://" there is no scheme, so relative or bare text is refused.
  if (colon == std::string_view::npos) return "";
  std::string scheme(a.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return "";
  // Anything a shell or browser might read differently is refused whole.
  for (char c : a) {
    auto u = static_cast<unsigned char>(c);
    // Controls, spaces, DEL, backslash, double quote and angle brackets anywhere in the trimmed
    // text refuse it. This covers blanks inside the text.
    if (u <= 0x20 || u == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>') return "";
  }
  std::string_view rest = a.substr(colon + 3);
  // The authority ends at the first '/', '?' or '#'; if none appears, it is the whole rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Only the part after the last '@' is checked as host and port; user information before it is
  // not examined.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  std::string_view host = authority;
  // A bracketed host must close and must not be empty ("[]"). After the bracket, only nothing or
  // ':' followed by digits may follow, and the inside is not checked further.
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1) return "";
    std::string_view port = host.substr(close + 1);
    if (!port.empty() && (port.front() != ':' || !std::ranges::all_of(port.substr(1), isDigit)))
      return "";
    return std::string(a);
  }
  if (size_t p = host.find(':'); p != std::string_view::npos) {
    // The port after the first ':' must be digits only. An empty port passes, since all_of holds
    // on an empty range.
    if (!std::ranges::all_of(host.substr(p + 1), isDigit)) return "";
    host = host.substr(0, p);
  }
  // A text with nothing between the scheme (or user information) and the port or path is refused
  // here.
  if (host.empty() || !std::ranges::all_of(host, isHostChar)) return "";
  return std::string(a);
}

void openURL(WindowModel& w, std::string_view address) {
  // Blank input returns quietly; only non-blank refusals leave a log line.
  if (common::TrimSpace(address).empty()) return;
  std::string url = openableURL(address);
  if (url.empty()) {
    w.ctx.log("WARNING: refused to open \"" + std::string(address) +
              "\": only http and https addresses with a host are opened");
    return;
  }
  w.shell.openExternal(url);
}

std::vector<std::string> splitShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      // exchange moves the finished word out and leaves word empty for the next one.
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
      continue;
    }
    // Any non-blank character starts a word, so an empty quote pair '' alone yields one empty
    // word.
    inWord = true;
    if (c == '\\') {
      // A backslash takes the next character literally, and a trailing backslash is dropped.
      if (i + 1 < text.size()) word += text[++i];
    } else if (c == '\'') {
      size_t end = text.find('\'', i + 1);
      // An unclosed single quote runs to the end of the text.
      if (end == std::string_view::npos) end = text.size();
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      // An unclosed double quote also runs to the end. Otherwise the loop stops on the closing
      // quote, which the outer ++i then skips.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside double quotes, a backslash escapes only ", \, $ and `; before any other character
        // the backslash is kept.
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
          ++i;
        word += text[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace launcher::ui
