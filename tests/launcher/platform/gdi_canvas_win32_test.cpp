// GDI objects over many repaints: every brush, pen, font and memory context a
// repaint creates is gone when it ends.

#include "launcher/platform/gdi_canvas_win32.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/platform/bitmap.h"
#include "launcher/ui/paint.h"

namespace launcher::platform {
namespace {

TEST(GdiCanvasTest, RepaintsReleaseEveryObject) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  BITMAPINFO info = bitmapInfoFor(ui::kWindowWidth, ui::kWindowHeight);
  void* bits = nullptr;
  HBITMAP frame = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(frame);
  HGDIOBJ previous = SelectObject(dc, frame);

  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowCapacity = p.UI.ShowNews = p.UI.ShowEvents = true;
  common::Server blank;
  blank.ServerName = "   ";  // draws nothing; its font must still not stay behind
  blank.IsOnline = true;
  blank.Capacity = 10;
  blank.CapacityConfigured = true;
  p.Servers = {blank};
  ui::PaintInput in;
  in.state.payload = std::make_shared<const common::LauncherPayload>(p);
  in.state.payloadOK = true;
  in.patchRunning = true;
  in.patchState.Progress = 40;
  in.overlay.settingsOpen = in.overlay.resolutionListOpen = true;
  ui::Background background;
  background.image = ui::decodeImage(ui::embeddedBackgroundPNG());
  background.bitmap = createDIBBitmap(background.image);
  in.background = &background;

  // As the window draws it on a 1440x900 screen and on a 1280x720 one, where
  // the picture's scaled copy is made once and kept.
  for (ui::FrameScale scale : {ui::FrameScale{}, ui::FrameScale{136}}) {
    SCOPED_TRACE(scale.units);
    GdiCanvas canvas(dc, scale);
    ui::paint(canvas, in);  // warm-up: fonts and caches Windows keeps on its own
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int i = 0; i < 1000; ++i) {
      ui::paint(canvas, in);
      ASSERT_EQ(canvas.liveObjects(), 0) << "repaint " << i;
    }
    const DWORD after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EXPECT_GT(canvas.createdObjects(), 1000 * 40) << "a repaint creates a few dozen objects";
    // Wine may report 0 for both; Windows reports the real count.
    EXPECT_LE(after, before);
  }

  SelectObject(dc, previous);
  DeleteObject(frame);
  DeleteDC(dc);
}

}  // namespace
}  // namespace launcher::platform
