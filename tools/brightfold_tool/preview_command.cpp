// brightfold-tool preview: renders the frame the launcher would show for a
// payload, with the platform's own canvas, so an operator sees whether the
// texts fit before publishing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/cms/access.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/display/display.h"
#include "common/net/http.h"
#include "common/os/file.h"
#include "launcher/platform/bitmap.h"
#include "launcher/state/patch_progress.h"
#include "launcher/state/patch_state.h"
#include "launcher/ui/background.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/window_fit.h"

namespace tool {
namespace {

using common::Sprintf;

constexpr const char* kPreviewUsage =
    "usage: brightfold-tool preview --payload FILE|--api URL --out FRAME.png\n"
    "         [--overlay] [--list] [--hover NAME] [--gate pending|ready|blocked]\n"
    "         [--progress P] [--message TEXT|--message-file FILE] [--screen WxH]\n"
    "         [--fit WxH] [--dpi N] [--repeat N]\n"
    "       brightfold-tool preview --hit-regions\n";

// One line per clickable region: "NAME X Y W H", the resolution list's entries
// as "resolution-item-N". Scripts click at the centres of these.
int PrintHitRegions() {
  std::string out;
  for (const launcher::ui::RegionEntry& e : launcher::ui::kRegions) {
    out += Sprintf("%s %d %d %d %d\n", e.name, e.r.x, e.r.y, e.r.w, e.r.h);
  }
  // Resolution items are numbered from 0 by their index in common::resolutions, and their
  // rectangles come from resolutionItemRect rather than from kRegions.
  for (size_t i = 0; i < common::resolutions.size(); ++i) {
    launcher::ui::rect r = launcher::ui::resolutionItemRect(static_cast<int64_t>(i));
    out += Sprintf("resolution-item-%d %d %d %d %d\n", i, r.x, r.y, r.w, r.h);
  }
  PrintOut(out);
  return 0;
}

// Strips a leading UTF-8 byte order mark before parsing, then decodes into LauncherPayload under
// the name "payload". Every error starts with the path, for example "PATH: JSON inválido: ..."
// when the text is not JSON.
common::Result<common::LauncherPayload> ReadPayloadFile(const std::string& path) {
  auto text = common::os::ReadFile(path);
  if (!text) return common::Fail(text.error());
  auto value = common::json::Parse(common::StripUtf8Bom(*text));
  if (!value) return common::Fail(common::Errorf("%s: JSON inválido: %w", path, value.error()));
  common::LauncherPayload payload;
  if (auto st = common::DecodeJson(*value, payload, "payload"); !st) {
    return common::Fail(common::Errorf("%s: %w", path, st.error()));
  }
  return payload;
}

// What a patch run at progress p would show, with the payload's patch size.
launcher::patchUIState RunningState(double p, const common::LauncherPayload& payload) {
  launcher::patchUIState s;
  s.Progress = p;
  // A payload without a positive TotalBytes or FileCount still gets a moving bar, because these
  // fixed fallbacks stand in.
  int64_t total = payload.Patcher.TotalBytes > 0 ? payload.Patcher.TotalBytes : 4456448;
  int64_t files = payload.Patcher.FileCount > 0 ? payload.Patcher.FileCount : 2;
  // Progress below the download phase's start is drawn as verification, which shows file counts
  // only. With files 2 and kProgressVerify.share(p) at 0.5, FilesDone is 1. The casts truncate
  // toward zero.
  if (p < launcher::kProgressDownload.from) {
    s.Message = "Verificando archivos del cliente";
    s.FilesTotal = files;
    s.FilesDone =
        static_cast<int64_t>(static_cast<double>(files) * launcher::kProgressVerify.share(p));
  } else {
    // Files and bytes both scale by the same share of the download span. With total 1000 and share
    // 0.25, BytesDone is 250.
    const double share = launcher::kProgressDownload.share(p);
    s.Message = "Descargando actualización";
    s.CurrentFile = "client/Data/Textures.pak";
    s.FilesTotal = files;
    s.FilesDone = static_cast<int64_t>(static_cast<double>(files) * share);
    s.BytesTotal = total;
    s.BytesDone = static_cast<int64_t>(static_cast<double>(total) * share);
  }
  return s;
}

}  // namespace

int RunPreviewCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kPreviewUsage);
  auto args = ParseArgs(argv, {"payload", "api", "out", "hover", "gate", "progress", "message",
                               "message-file", "screen", "fit", "dpi", "repeat"},
                        {"overlay", "list", "hit-regions"});
  if (!args) return UsageError("preview", args.error().message(), kPreviewUsage);
  // Checked before the positional and --out checks, so "preview --hit-regions" needs nothing else.
  if (args->Has("hit-regions")) return PrintHitRegions();
  if (!args->positional.empty())
    return UsageError("preview", "unexpected \"" + args->positional[0] + "\"", kPreviewUsage);
  auto out = args->Get("out");
  if (!out) return UsageError("preview", "--out is required", kPreviewUsage);
  // Equal has_value results mean both options were given or neither was. Either case is refused.
  if (args->Get("payload").has_value() == args->Get("api").has_value()) {
    return UsageError("preview", "give exactly one of --payload and --api", kPreviewUsage);
  }

  launcher::ui::PaintInput in;
  in.state.config = common::DefaultConfig();
  // Stays 0 unless the API fetch fails. In that case the error frame is still painted and written,
  // and the command then exits 1.
  int exitCode = 0;
  common::Result<common::LauncherPayload> payload =
      common::Fail(common::Error("no payload"));
  if (auto file = args->Get("payload")) {
    payload = ReadPayloadFile(*file);
    if (!payload) {
      PrintErr("brightfold-tool preview: " + payload.error().message() + "\n");
      return 1;
    }
  } else {
    in.state.config.APIURL = *args->Get("api");
    // Applied after APIURL is set, so both fetches below use the normalized configuration.
    common::NormalizeConfig(in.state.config);
    auto client = common::http::NewClient(std::nullopt);
    payload = common::FetchPayload(*client, in.state.config);
    if (!payload) {
      // The frame a launcher shows after a failed fetch.
      PrintErr("brightfold-tool preview: " + payload.error().message() + "\n");
      exitCode = 1;
    } else if (auto access = common::FetchAccessControl(*client, in.state.config)) {
      // As a running launcher: its access refresh replaces the payload's
      // access state within seconds of the start.
      payload->Access = std::move(*access);
    } else {
      PrintErr("brightfold-tool preview: warning: " + access.error().message() +
               "; the payload's own access state is drawn\n");
    }
  }
  // Exactly one of payloadOK and payloadErr ends up set. The failed-fetch path leaves
  // in.state.payload empty.
  if (payload) {
    in.state.payload = std::make_shared<const common::LauncherPayload>(std::move(*payload));
    in.state.payloadOK = true;
  } else {
    in.state.payloadErr = true;
  }

  std::string gate = args->Get("gate").value_or("ready");
  if (gate == "pending") {
    in.patchGate = launcher::patchGatePending;
  } else if (gate == "ready") {
    in.patchGate = launcher::patchGateReady;
  } else if (gate == "blocked") {
    in.patchGate = launcher::patchGateBlocked;
  } else {
    return UsageError("preview", "--gate takes pending, ready or blocked", kPreviewUsage);
  }
  if (auto progress = args->Get("progress")) {
    char* end = nullptr;
    double p = std::strtod(progress->c_str(), &end);
    // Rejects an empty value and any trailing text, so "0.5x" is a usage error. strtod has set end
    // to where parsing stopped.
    if (progress->empty() || *end != '\0')
      return UsageError("preview", "--progress takes a number", kPreviewUsage);
    in.patchRunning = true;
    // Without an explicit --gate, a running patch is drawn with the gate pending instead of the
    // default ready.
    if (!args->Get("gate")) in.patchGate = launcher::patchGatePending;
    // After a failed fetch there is no payload, so a default-constructed one is passed and
    // RunningState falls back to its fixed totals.
    in.patchState = RunningState(p, in.state.payload ? *in.state.payload : common::LauncherPayload{});
  }
  // Set after RunningState, so it replaces the generated message. --message-file is applied later
  // and wins when both are given.
  if (auto message = args->Get("message")) in.patchState.Message = *message;
  // A file for messages longer than a command line takes (a manifest's version
  // is shown in the message and may be megabytes long).
  if (auto file = args->Get("message-file")) {
    auto text = common::os::ReadFile(*file);
    if (!text) {
      PrintErr("brightfold-tool preview: " + text.error().message() + "\n");
      return 1;
    }
    in.patchState.Message = std::move(*text);
  }
  if (auto hover = args->Get("hover")) {
    auto region = launcher::ui::regionNamed(*hover);
    // kSettingsPanel is a known region name but is refused as a hover target.
    if (!region || *region == launcher::ui::Region::kSettingsPanel)
      return UsageError("preview", "unknown --hover name \"" + *hover + "\"", kPreviewUsage);
    in.hoverName = *region;
  }
  {
    // Through the launcher's own record, which bounds the texts as it does.
    launcher::PatchProgress progress;
    // The round trip runs after every message option, so the texts from --message and
    // --message-file are bounded too.
    progress.setPatchState(in.patchState);
    in.patchState = progress.snapshot();
  }
  // --list opens the resolution list, which needs the settings overlay, so it sets both.
  in.overlay.settingsOpen = args->Has("overlay") || args->Has("list");
  in.overlay.resolutionListOpen = args->Has("list");
  in.screenWidth = 1920, in.screenHeight = 1080;
  if (auto screen = args->Get("screen")) {
    int w = 0, h = 0;
    // "1280x720" gives w 1280 and h 720. Anything that does not yield two positive numbers is
    // refused.
    if (std::sscanf(screen->c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
      return UsageError("preview", "--screen takes WIDTHxHEIGHT", kPreviewUsage);
    }
    in.screenWidth = w, in.screenHeight = h;
  }
  // --fit WxH [--dpi N]: the frame as the window shows it on a work area of
  // that size and density, scaled down where it does not fit.
  launcher::ui::Monitor monitor{{0, 0, launcher::ui::kWindowWidth, launcher::ui::kWindowHeight},
                                {}, 96};
  // Without --fit, the work area is exactly the window's size at 96 dpi, so the frame is drawn
  // unscaled.
  if (auto fit = args->Get("fit")) {
    int w = 0, h = 0;
    if (std::sscanf(fit->c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
      return UsageError("preview", "--fit takes WIDTHxHEIGHT", kPreviewUsage);
    }
    monitor.screen = {0, 0, w, h};
  }
  if (auto dpi = args->Get("dpi")) {
    // atoi returns 0 for text that is not a number, so "abc" is refused here along with zero and
    // negative values.
    monitor.dpi = std::atoi(dpi->c_str());
    if (monitor.dpi <= 0) {
      return UsageError("preview", "--dpi takes a positive number", kPreviewUsage);
    }
  }
  // The scale placeWindow chooses for this monitor sets both the frame's pixel size and the canvas
  // scale below.
  const launcher::ui::FrameScale scale = launcher::ui::placeWindow(monitor).scale;

  // Messages from preparing the background go to standard error one per line and do not stop the
  // preview.
  launcher::ui::Background background = launcher::ui::prepareBackground(
      common::ExecutableDir(), launcher::platform::createDIBBitmap,
      [](std::string_view line) { PrintErr(std::string(line) + "\n"); });
  in.background = &background;

  auto frame = launcher::platform::OffscreenFrame::Create(scale.width(), scale.height(), scale);
  if (!frame) {
    PrintErr("brightfold-tool preview: " + frame.error().message() + "\n");
    return 1;
  }
  // --repeat N: repaint N times and report the median time of one repaint.
  int repeat = 1;
  // As with --dpi, non-numeric text becomes 0 and is refused.
  if (auto r = args->Get("repeat")) {
    repeat = std::atoi(r->c_str());
    if (repeat < 1) return UsageError("preview", "--repeat takes a positive count", kPreviewUsage);
  }
  std::vector<double> millis;
  // Each repaint draws the same input into the same frame, so the PNG holds the last one. Only
  // paint itself is timed.
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    launcher::ui::paint((*frame)->canvas(), in);
    millis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  if (repeat > 1) {
    // After sorting, the element at size/2 is taken. With 4 frames that is the third-fastest, the
    // upper of the two middle values.
    std::sort(millis.begin(), millis.end());
    PrintOut(Sprintf("repaint median %s ms over %d frames\n",
                     std::to_string(millis[millis.size() / 2]), repeat));
  }
  if (auto st = launcher::ui::WritePNG((*frame)->pixels(), *out); !st) {
    PrintErr("brightfold-tool preview: " + st.error().message() + "\n");
    return 1;
  }
  PrintOut(Sprintf("wrote %s\n", *out));
  // A failed API fetch still ends here with its error frame written, but returns 1.
  return exitCode;
}

}  // namespace tool
