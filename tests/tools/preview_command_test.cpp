// brightfold-tool preview --api against the stand-in CMS: the frame is the
// one players see, access document included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/os/file.h"
#include "launcher/ui/image.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunTool;
using testing_support::StandInCms;
using testing_support::TempDir;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The pixel at (x, y) of a PNG the tool wrote (drawn opaque).
Rgb PixelAt(const std::string& png, int64_t x, int64_t y) {
  auto bytes = common::os::ReadFile(png);
  if (!bytes) return {-1, -1, -1};
  launcher::ui::Image image = launcher::ui::decodeImage(*bytes);
  if (image.empty()) return {-1, -1, -1};
  const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
  return {p[2], p[1], p[0]};
}

// The payload says the server is open; the access document, which running
// launchers poll every five seconds, says maintenance: the frame shows what
// the launchers will, the orange status dot and no JUGAR.
TEST(PreviewCommandTest, ApiFrameFollowsTheAccessDocument) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  auto access = common::json::Parse(*common::os::ReadFile(cms.site() + "/access.json"));
  ASSERT_TRUE(access);
  (*access)["access"]["status"] = "maintenance";
  (*access)["access"]["maintenance"] = true;
  ASSERT_TRUE(common::os::WriteFileAtomic(cms.site() + "/access.json", access->dump()));

  TempDir dir;
  const std::string png = dir.File("frame.png");
  auto r = RunTool({"preview", "--api", cms.APIURL(), "--out", png});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(PixelAt(png, 946, 733), (Rgb{0xDD, 0xB0, 0x37})) << "the maintenance dot";
}

// --fit: the frame as the window shows it on a smaller work area or a denser
// screen, the status dot where the scaled window has it.
TEST(PreviewCommandTest, FitScalesTheFrame) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  struct Case {
    std::vector<std::string> fit;
    int64_t width, height;
  };
  const Case cases[] = {
      {{}, 1440, 900},
      {{"--fit", "1920x1080"}, 1440, 900},
      {{"--fit", "1280x720"}, 1152, 720},
      {{"--fit", "1366x768"}, 1224, 765},
      {{"--fit", "1920x1080", "--dpi", "144"}, 1728, 1080},
      {{"--fit", "2560x1440", "--dpi", "144"}, 2160, 1350},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string png = dir.File("frame.png");
    std::vector<std::string> args = {"preview", "--payload", cms.site() + "/payload.json",
                                     "--out", png};
    args.insert(args.end(), c.fit.begin(), c.fit.end());
    auto r = RunTool(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto bytes = common::os::ReadFile(png);
    ASSERT_TRUE(bytes);
    launcher::ui::Image image = launcher::ui::decodeImage(*bytes);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // The dot's centre, (947, 734) in the frame.
    EXPECT_EQ(PixelAt(png, 947 * c.width / 1440, 734 * c.width / 1440), (Rgb{0x42, 0xD7, 0x66}));
  }
  EXPECT_NE(RunTool({"preview", "--payload", cms.site() + "/payload.json", "--out",
                     dir.File("x.png"), "--fit", "wide"})
                .exit_code,
            0);
}

}  // namespace
