#include "launcher/ui/background.h"

#include "common/base/format.h"
#include "common/base/launcher_owned_files.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "launcher/ui/palette.h"

namespace launcher::ui {

LoadedBackground loadBackgroundImage(std::string_view exeDir, const LogFn& log) {
  std::string path =
      common::os::JoinPath(common::os::JoinPath(exeDir, common::kAssetsFolderName), kBackgroundFile);
  if (auto bytes = common::os::ReadRegularFile(path)) {
    Image image = decodeImage(*bytes);
    if (image.width > 0 && image.height > 0) return {std::move(image), path};
    log("WARNING: external Vedeze background exists but could not be decoded; using embedded "
        "fallback");
  }
  return {decodeImage(embeddedBackgroundPNG()), std::string(kEmbeddedSource)};
}

Background prepareBackground(std::string_view exeDir, const BitmapFactory& makeBitmap,
                             const LogFn& log) {
  LoadedBackground loaded = loadBackgroundImage(exeDir, log);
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

void drawBackground(Canvas& c, const Background* background) {
  if (background && background->bitmap) {
    const Bitmap& b = *background->bitmap;
    // A smaller replacement picture leaves part of the frame uncovered; it
    // shows the backdrop colour rather than whatever the frame held.
    if (b.width() < kWindowWidth || b.height() < kWindowHeight) {
      c.fill({0, 0, kWindowWidth, kWindowHeight}, palette::kBackdrop);
    }
    if (c.copyBitmap(b)) return;
  }
  c.fill({0, 0, kWindowWidth, kWindowHeight}, palette::kBackdrop);
  if (background) c.drawImage(background->image, {0, 0, kWindowWidth, kWindowHeight});
}

}  // namespace launcher::ui
