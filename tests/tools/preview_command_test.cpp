// brightfold-tool preview --api against the stand-in CMS: the frame is the
// one players see, access document included.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
