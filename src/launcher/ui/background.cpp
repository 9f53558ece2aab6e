/*
 * Finds the operator's replacement picture in the assets folder beside the executable, decodes it
 * or falls back to the compiled-in artwork, and turns the result into a platform bitmap through
 * the caller's factory. decodeLoaded and convertLoaded are the shared steps. prepareBackground
 * runs them in line. PreparingBackground reads the file on the constructing thread, runs both
 * steps on an async task, and keeps that task's log lines until finish replays them.
 * drawBackground then paints each frame from whichever form was made.
 */
#include "launcher/ui/background.h"

#include <optional>
#include <utility>

#include "common/base/format.h"
#include "common/base/launcher_owned_files.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "launcher/ui/palette.h"

namespace launcher::ui {

namespace {

std::string externalPath(std::string_view exeDir) {
  return common::os::JoinPath(common::os::JoinPath(exeDir, common::kAssetsFolderName), kBackgroundFile);
}

// The external picture's bytes, or none when there is no regular file to read.
std::optional<std::string> readExternal(const std::string& path) {
  auto bytes = common::os::ReadRegularFile(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

LoadedBackground decodeLoaded(const std::string& path, const std::optional<std::string>& bytes,
                              const LogFn& log) {
  if (bytes) {
    Image image = decodeImage(*bytes);
    // A decode that yields a zero width or height counts as a failure, so a corrupt file falls
    // through to the compiled-in picture.
    if (image.width > 0 && image.height > 0) return {std::move(image), path};
    log("WARNING: external Vedeze background exists but could not be decoded; using embedded "
        "fallback");
  }
  // Reached both when no regular file was read and when it failed to decode; only the second case
  // logs a warning.
  return {decodeImage(embeddedBackgroundPNG()), std::string(kEmbeddedSource)};
}

Background convertLoaded(LoadedBackground loaded, const BitmapFactory& makeBitmap,
                         const LogFn& log) {
  Background out;
  out.bitmap = makeBitmap(loaded.image);
  if (out.bitmap) {
    log(common::Sprintf("OK: Vedeze background loaded %dx%d from %s", loaded.image.width,
                        loaded.image.height, loaded.source));
  } else {
    log("ERROR: embedded Vedeze background could not be converted to HBITMAP");
  }
  out.image = std::move(loaded.image);
  return out;
}

}  // namespace

LoadedBackground loadBackgroundImage(std::string_view exeDir, const LogFn& log) {
  const std::string path = externalPath(exeDir);
  return decodeLoaded(path, readExternal(path), log);
}

Background prepareBackground(std::string_view exeDir, const BitmapFactory& makeBitmap,
                             const LogFn& log) {
  return convertLoaded(loadBackgroundImage(exeDir, log), makeBitmap, log);
}

PreparingBackground::PreparingBackground(std::string_view exeDir, BitmapFactory makeBitmap) {
  std::string path = externalPath(exeDir);
  std::optional<std::string> bytes = readExternal(path);
  pending_ = std::async(std::launch::async, [path = std::move(path), bytes = std::move(bytes),
                                             makeBitmap = std::move(makeBitmap)] {
    Prepared out;
    // The task collects its lines instead of logging them, so they reach the caller's log later,
    // in order, on the thread that calls finish.
    const LogFn keep = [&out](std::string_view line) { out.lines.emplace_back(line); };
    out.background = convertLoaded(decodeLoaded(path, bytes, keep), makeBitmap, keep);
    return out;
  });
}

const Background& PreparingBackground::finish(const LogFn& log) {
  if (!done_) {
    // A future's get may be called only once, so done_ caches the result: later calls return the
    // same background and do not log again.
    done_.emplace(pending_.get());
    for (const std::string& line : done_->lines) log(line);
  }
  return done_->background;
}

void drawBackground(Canvas& c, const Background* background) {
  if (background && background->bitmap) {
    const Bitmap& b = *background->bitmap;
    // A smaller replacement picture leaves part of the frame uncovered; it
    // shows the backdrop colour rather than whatever the frame held.
    if (b.width() < kWindowWidth || b.height() < kWindowHeight) {
      c.fill({0, 0, kWindowWidth, kWindowHeight}, palette::kBackdrop);
    }
    // When the copy fails, the code falls through to the fill and stretched decoded picture below.
    if (c.copyBitmap(b)) return;
  }
  c.fill({0, 0, kWindowWidth, kWindowHeight}, palette::kBackdrop);
  // With no background at all, only the backdrop fill is drawn.
  if (background) c.drawImage(background->image, {0, 0, kWindowWidth, kWindowHeight});
}

}  // namespace launcher::ui
