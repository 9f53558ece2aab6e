#pragma once
// The background picture: the compiled-in artwork or the operator's
// replacement beside the executable, decoded once at start-up, prepared as a
// platform bitmap, and copied into every frame first.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/canvas.h"
#include "launcher/ui/image.h"

namespace launcher::ui {

inline constexpr std::string_view kBackgroundFile = "launcher_nordic_background.png";
inline constexpr std::string_view kEmbeddedSource = "embedded fallback";

// The compiled-in 1440x900 PNG.
std::string_view embeddedBackgroundPNG();

using LogFn = std::function<void(std::string_view line)>;

struct LoadedBackground {
  Image image;
  std::string source;  // the external file's path, or kEmbeddedSource
};

// The external picture under exeDir when it decodes, else the compiled-in
// one. A file that exists but does not decode is reported through log once.
LoadedBackground loadBackgroundImage(std::string_view exeDir, const LogFn& log);

struct Background {
  Image image;
  std::unique_ptr<Bitmap> bitmap;  // null when the platform could not make one
};

using BitmapFactory = std::function<std::unique_ptr<Bitmap>(const Image&)>;

// The start-up step: load, convert with makeBitmap, and log which picture is
// shown (or that the conversion failed). The launcher carries on either way.
Background prepareBackground(std::string_view exeDir, const BitmapFactory& makeBitmap,
                             const LogFn& log);

// The start-up step begun before the toolkit starts, so that the picture is
// decoded and converted on a thread of its own while the window is made. The
// external file is read on the calling thread: a missing file's error is
// worded in the process's locale, which the toolkit sets meanwhile. finish()
// waits for the picture and, on its first call only, writes the log lines
// prepareBackground writes. The object owns the picture: it must outlive
// the window that shows it.
class PreparingBackground {
 public:
  PreparingBackground(std::string_view exeDir, BitmapFactory makeBitmap);
  const Background& finish(const LogFn& log);

 private:
  struct Prepared {
    Background background;
    std::vector<std::string> lines;  // for the log, in order
  };
  std::future<Prepared> pending_;
  std::optional<Prepared> done_;
};

// The picture over the whole frame: the bitmap copied at its own size, or,
// without one, a dark fill with the decoded picture stretched over it.
void drawBackground(Canvas& c, const Background* background);

}  // namespace launcher::ui
