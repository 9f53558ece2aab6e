/*
 * Tests how the launcher gets its background picture. decodeImage turns PNG bytes into
 * premultiplied, blue-first pixels and refuses oversized pictures. prepareBackground chooses
 * between a file in the assets folder and the embedded picture, logging each outcome.
 * createDIBBitmap checks pixel sizes, and drawBackground chooses between copying the bitmap,
 * filling a backdrop and stretching the image. StoredPNG builds small PNGs in code, BlackPNG and
 * RGBAPNG fill its rows, and WriteExternal puts bytes where prepareBackground looks, so each case
 * needs its own TempDir.
 */
#include "launcher/ui/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/launcher_owned_files.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "launcher/platform/bitmap.h"
#include "support/recording_canvas.h"
#include "support/temp_dir.h"

namespace launcher::ui {
namespace {

using testing_support::DrawCall;
using testing_support::RecordingCanvas;
using testing_support::TempDir;

// A 3x1 RGBA PNG: half-transparent red, fully transparent blue, opaque #285078.
constexpr char kTransparentPNGBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1b\xe0\x14\xb4\x00\x00\x00\x15\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\xd0\xc0\xc0\xf0\x9f\x41\x23\xa0\xe2\x3f\x00\x19\xfa\x04\x6e\xc0\x4b\x1b\x5b"
    "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The length leaves out the literal's closing NUL, and passing a length keeps the zero bytes
// inside the data that a plain C-string constructor would stop at.
const std::string kTransparentPNG(kTransparentPNGBytes, sizeof kTransparentPNGBytes - 1);

// A PNG of the given depth and colour type whose rows (each with its filter
// byte) are stored in uncompressed deflate blocks: small to write, any size
// once decoded. The decoder reads no checksum.
std::string StoredPNG(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                      const std::string& rows) {
  // Appends v as four bytes, most significant first, the order PNG uses for lengths and sizes.
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
  };
  // Each chunk is length, type, data and a CRC field; the CRC is written as zero because the
  // decoder never checks it.
  auto chunk = [&be32](std::string& png, std::string_view type, const std::string& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    png += type;
    png += data;
    be32(png, 0);
  };
  // A two-byte zlib header comes before the deflate blocks; the loop below adds stored blocks
  // only.
  std::string z = "\x78\x01";
  // A stored deflate block holds at most 65535 bytes, so longer rows are split; 70000 bytes give
  // one block of 65535 and a last one of 4465.
  for (size_t at = 0; at < rows.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, rows.size() - at);
    // The header byte is 1 (final, stored) only for the block that reaches the end of rows, and 0
    // for the others.
    z += static_cast<char>(at + n == rows.size());
    // LEN and then NLEN, its one's complement, each as two little-endian bytes as deflate
    // requires; only the low 16 bits of ~n are written.
    for (size_t v : {n, ~n}) {
      z += static_cast<char>(v & 0xFF);
      z += static_cast<char>((v >> 8) & 0xFF);
    }
    z.append(rows, at, n);
  }
  be32(z, 0);  // Adler-32, not read
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colourType);
  // Compression, filter and interlace methods are all zero.
  ihdr += std::string("\x00\x00\x00", 3);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A 1-bit grey PNG, all black.
std::string BlackPNG(uint32_t width, uint32_t height) {
  // A row is ceil(width/8) bytes at one bit per pixel plus its filter byte; width 9 gives 2 + 1 =
  // 3 bytes a row. All zeros means filter none and black pixels.
  return StoredPNG(width, height, 1, 0, std::string(((width + 7) / 8 + 1) * size_t{height}, '\0'));
}

// RGBA pixels, 8 or 16 bits per channel (big-endian), width to a row, as a
// PNG.
std::string RGBAPNG(uint32_t width, const std::vector<std::array<uint16_t, 4>>& pixels,
                    bool sixteen) {
  std::string rows;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % width == 0) rows += '\0';  // filter: none
    for (uint16_t v : pixels[i]) {
      // At 16 bits the high byte is written before the low one; at 8 bits only the low byte goes
      // in, so values must stay under 256.
      if (sixteen) rows += static_cast<char>(v >> 8);
      rows += static_cast<char>(v & 0xFF);
    }
  }
  // Colour type 6 is RGBA, and the height is the pixel count divided by width.
  return StoredPNG(width, static_cast<uint32_t>(pixels.size() / width), sixteen ? 16 : 8, 6, rows);
}

// Returns the full path that prepareBackground puts in its log, while TempDir::Write takes a path
// relative to the directory.
std::string WriteExternal(const TempDir& dir, std::string_view bytes) {
  std::string folder = common::os::JoinPath(dir.path(), common::kAssetsFolderName);
  EXPECT_TRUE(common::os::MakeDirs(folder));
  std::string path = common::os::JoinPath(folder, kBackgroundFile);
  dir.Write(std::string(common::kAssetsFolderName) + "/" + std::string(kBackgroundFile), bytes);
  return path;
}

TEST(DecodeImageTest, PremultipliedBGRA) {
  Image image = decodeImage(kTransparentPNG);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 1);
  // Each colour is multiplied by its alpha and stored blue, green, red, alpha, so the opaque third
  // pixel reads 120, 80, 40, 255.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 128, 128, 0, 0, 0, 0, 120, 80, 40, 255}));
  // A wrong signature or no bytes at all gives an empty Image, not an error.
  EXPECT_TRUE(decodeImage("GIF89a not a png").empty());
  EXPECT_TRUE(decodeImage("").empty());
}

TEST(DecodeImageTest, RefusesPicturesLargerThan8K) {
  Image small = decodeImage(BlackPNG(9, 2));
  ASSERT_EQ(small.width, 9);
  ASSERT_EQ(small.height, 2);
  // Index 3 is the first pixel's alpha, so a grey picture without an alpha channel decodes as
  // opaque.
  EXPECT_EQ(small.pixels[3], 255);
  // One column more than 8K UHD: refused from its header, before the decoder
  // allocates 265 MB for it.
  EXPECT_TRUE(decodeImage(BlackPNG(7681, 4320)).empty());
}

// An 8-bit picture is decoded at 8 bits, a 16-bit one at 16: every colour
// value under every alpha, stored both ways (v and v * 257), gives the same
// pixels; and where a 16-bit value's low byte counts, it is kept until the
// colour is premultiplied.
TEST(DecodeImageTest, EightAndSixteenBitPicturesAlike) {
  std::vector<std::array<uint16_t, 4>> colours;
  for (uint16_t a = 0; a < 256; ++a) {
    for (uint16_t c = 0; c < 256; ++c) {
      // Green and blue are derived from c so that the three channels differ within each pixel.
      colours.push_back({c, static_cast<uint16_t>(255 - c), static_cast<uint16_t>(c * 7 % 256), a});
    }
  }
  std::vector<std::array<uint16_t, 4>> widened = colours;
  for (auto& p : widened) {
    // Multiplying by 257 repeats the byte in both halves (0x80 becomes 0x8080), so the 16-bit
    // value maps back to v exactly.
    for (uint16_t& v : p) v = static_cast<uint16_t>(v * 257);
  }
  Image eight = decodeImage(RGBAPNG(256, colours, false));
  Image sixteen = decodeImage(RGBAPNG(256, widened, true));
  ASSERT_EQ(eight.width, 256);
  ASSERT_EQ(eight.height, 256);
  EXPECT_TRUE(eight.pixels == sixteen.pixels);
  // (200, 55, 120) at alpha 77, premultiplied, blue first.
  const size_t at = (77 * 256 + 200) * 4;
  EXPECT_EQ(std::vector<uint8_t>(eight.pixels.begin() + at, eight.pixels.begin() + at + 4),
            (std::vector<uint8_t>{36, 16, 60, 77}));

  // 0x80FF premultiplied by 0x80FF keeps 0x41; 0x80 by 0x80 would give 0x40.
  Image fine = decodeImage(RGBAPNG(1, {{0x80FF, 0x80FF, 0x80FF, 0x80FF}}, true));
  EXPECT_EQ(fine.pixels, (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x80}));
}

TEST(EmbeddedBackgroundTest, IsTheFullSizeOpaquePicture) {
  std::string_view png = embeddedBackgroundPNG();
  // 8-bit RGB, no interlace, as the IHDR chunk says.
  ASSERT_GT(png.size(), 33u);
  // The 8-byte signature and the 4-byte length put the chunk type at 12, and its data starts at
  // 16. Bytes 24, 25 and 28 are bit depth, colour type (2 is RGB) and interlace.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<uint8_t>(png[24]), 8);
  EXPECT_EQ(static_cast<uint8_t>(png[25]), 2);
  EXPECT_EQ(static_cast<uint8_t>(png[28]), 0);
  Image image = decodeImage(png);
  EXPECT_EQ(image.width, 1440);
  EXPECT_EQ(image.height, 900);
}

// The start-up step and its log lines, with the platform's real bitmaps.
TEST(PrepareBackgroundTest, LogLinesForEachSource) {
  struct Case {
    const char* name;
    std::optional<std::string> external;  // file content, or no file
    std::vector<std::string> wantLines;   // "%s" stands for the external path
    // Expected width of both the decoded image and the bitmap made from it.
    int64_t width;
  };
  const std::string ok = "OK: Vedeze background loaded ";
  const std::string warning =
      "WARNING: external Vedeze background exists but could not be decoded; using embedded "
      "fallback";
  // An empty file still counts as present but undecodable, so it logs the warning just as text
  // content does.
  const Case cases[] = {
      {"no external file", std::nullopt, {ok + "1440x900 from embedded fallback"}, 1440},
      {"not a PNG", std::string("plain text"), {warning, ok + "1440x900 from embedded fallback"},
       1440},
      {"empty file", std::string(), {warning, ok + "1440x900 from embedded fallback"}, 1440},
      {"transparent PNG", kTransparentPNG, {ok + "3x1 from %s"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so a file from an earlier case is never found.
    TempDir dir;
    std::string path;
    if (c.external) path = WriteExternal(dir, *c.external);
    std::vector<std::string> lines;
    Background b = prepareBackground(dir.path(), platform::createDIBBitmap,
                                     [&](std::string_view l) { lines.emplace_back(l); });
    std::vector<std::string> want = c.wantLines;
    for (std::string& line : want) {
      // Only the first "%s" is replaced; cases without a file have none, so the empty path never
      // appears.
      if (auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, path);
    }
    EXPECT_EQ(lines, want);
    EXPECT_EQ(b.image.width, c.width);
    // Stops the case before the bitmap is dereferenced if it is missing.
    ASSERT_TRUE(b.bitmap);
    EXPECT_EQ(b.bitmap->width(), c.width);
  }
}

TEST(PrepareBackgroundTest, BitmapFailureIsLogged) {
  TempDir dir;
  std::vector<std::string> lines;
  Background b = prepareBackground(
      dir.path(), [](const Image&) { return std::unique_ptr<Bitmap>(); },
      [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, std::vector<std::string>{
                       "ERROR: embedded Vedeze background could not be converted to HBITMAP"});
  EXPECT_EQ(b.image.width, 1440) << "the decoded picture stays for the stretch fallback";
}

TEST(CreateDIBBitmapTest, RefusesWrongSizes) {
  Image image;
  image.width = 2, image.height = 2;
  // A 2x2 image at four bytes a pixel needs exactly 16 bytes, so 15 is refused.
  image.pixels.assign(15, 0);
  EXPECT_FALSE(platform::createDIBBitmap(image));
  image.pixels.assign(16, 0);
  EXPECT_TRUE(platform::createDIBBitmap(image));
  EXPECT_FALSE(platform::createDIBBitmap(Image{}));
}

// Reports fixed sizes so that drawBackground's choice depends only on the dimensions; nothing is
// drawn.
class FakeBitmap : public Bitmap {
 public:
  FakeBitmap(int64_t w, int64_t h) : w_(w), h_(h) {}
  int64_t width() const override { return w_; }
  int64_t height() const override { return h_; }

 private:
  int64_t w_, h_;
};

TEST(DrawBackgroundTest, BitmapCopyOrStretchFallback) {
  using Kind = DrawCall::Kind;
  const rect frame{0, 0, 1440, 900};
  struct Case {
    const char* name;
    std::optional<std::pair<int64_t, int64_t>> bitmap;
    bool copySucceeds;
    std::vector<Kind> want;
  };
  // A bitmap at least as large as the frame is only copied, and a smaller one gets the backdrop
  // filled first. If the copy fails, the fill and the stretched image follow; with no bitmap, the
  // copy is skipped.
  const Case cases[] = {
      {"full-size bitmap", std::pair<int64_t, int64_t>{1440, 900}, true, {Kind::kCopyBitmap}},
      {"larger bitmap", std::pair<int64_t, int64_t>{2000, 1000}, true, {Kind::kCopyBitmap}},
      {"smaller bitmap on the backdrop", std::pair<int64_t, int64_t>{800, 600}, true,
       {Kind::kFill, Kind::kCopyBitmap}},
      {"no memory context", std::pair<int64_t, int64_t>{1440, 900}, false,
       {Kind::kCopyBitmap, Kind::kFill, Kind::kDrawImage}},
      {"no bitmap", std::nullopt, true, {Kind::kFill, Kind::kDrawImage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Background b;
    // Sixteen bytes for 2x2 pixels give the stretch fallback a well-formed image to draw.
    b.image.width = 2, b.image.height = 2, b.image.pixels.assign(16, 1);
    if (c.bitmap) b.bitmap = std::make_unique<FakeBitmap>(c.bitmap->first, c.bitmap->second);
    RecordingCanvas canvas;
    // Setting this to false makes the canvas's copy fail, as it would with no memory context.
    canvas.copySucceeds = c.copySucceeds;
    drawBackground(canvas, &b);
    std::vector<Kind> kinds;
    for (const DrawCall& call : canvas.calls) {
      kinds.push_back(call.kind);
      if (call.kind == Kind::kFill || call.kind == Kind::kDrawImage) {
        // The fill and the stretched image always cover the full 1440x900 frame, whatever the
        // bitmap's size.
        EXPECT_EQ(call.r, frame);
      }
      if (call.kind == Kind::kFill) {
        EXPECT_EQ(call.color, rgb(0x05, 0x0C, 0x12));
      }
    }
    EXPECT_EQ(kinds, c.want);
  }
}

}  // namespace
}  // namespace launcher::ui
