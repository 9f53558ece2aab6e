/*
 * Turns the game's display settings text into a GameDisplay and back, reads and writes that file,
 * picks entries from the resolution table, and loads and saves the launcher's JSON preference.
 * ReadGameDisplay reads the file and hands its text to DecodeGameDisplay. DecodeGameDisplay feeds
 * each trimmed line to ApplyLine, which overwrites fields of a default record only with usable
 * values. WriteGameDisplay checks the ranges, copies the current file to a backup, and writes
 * EncodeGameDisplay's four lines. One field table, kDisplayPrefsFields, drives both the decoding
 * and the saving of the preference.
 */
#include "common/display/display.h"

#include <limits>
#include <vector>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "common/os/path.h"

namespace common {

// The indices run 1 to 11 in table order, the same bounds that ApplyLine and WriteGameDisplay
// accept for DevModeIndex.
const std::array<Resolution, 11> resolutions = {{
    {1, 800, 600, "800 x 600"},
    {2, 832, 624, "832 x 624"},
    {3, 1024, 768, "1024 x 768"},
    {4, 1152, 864, "1152 x 864"},
    {5, 1280, 720, "1280 x 720"},
    {6, 1280, 800, "1280 x 800"},
    {7, 1440, 900, "1440 x 900"},
    {8, 1600, 900, "1600 x 900"},
    {9, 1680, 1050, "1680 x 1050"},
    {10, 1760, 990, "1760 x 990"},
    {11, 1920, 1080, "1920 x 1080"},
}};

Resolution ResolutionByIndex(int64_t index) {
  for (const Resolution& r : resolutions) {
    if (r.Index == index) return r;
  }
  // An unknown index, such as 0 or 12, falls back to the last entry, 1920 x 1080.
  return resolutions.back();
}

Resolution BestResolutionForScreen(int64_t width, int64_t height) {
  for (const Resolution& r : resolutions) {
    if (r.Width == width && r.Height == height) return r;
  }
  // Starting from the first entry means it is returned even when nothing fits. The strict
  // comparison keeps the earlier entry when two areas are equal. Example: for 1366 x 768 there is
  // no exact match; 1280 x 720 (921600) fits, and 1280 x 800 does not, so 1280 x 720 is the
  // result.
  Resolution best = resolutions.front();
  for (const Resolution& r : resolutions) {
    bool fits = r.Width <= width && r.Height <= height;
    if (fits && int64_t{r.Width} * r.Height > int64_t{best.Width} * best.Height) best = r;
  }
  return best;
}

namespace {

// A signed decimal number; 0 when the text is not one, saturated at the
// 64-bit limits when it is too large.
int64_t ParseSaturating(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // The negative limit is 2^63 so that the minimum int64 can be reached; the positive limit is
  // 2^63 - 1.
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t value = 0;
  bool saturated = false;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (saturated) continue;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // This tests value * 10 + digit > limit without overflowing. Once saturated, the later digits
    // are still checked, so "99999999999999999999x" gives 0 and not the limit.
    if (value > (limit - digit) / 10) {
      saturated = true;
      value = limit;
      continue;
    }
    value = value * 10 + digit;
  }
  if (negative) {
    // 2^63 cannot be negated as an int64, so it maps straight to the minimum.
    return value == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                        : -static_cast<int64_t>(value);
  }
  return static_cast<int64_t>(value);
}

// Keys are matched case-sensitively at the start of the line, and the first key that matches wins.
// A later line for the same key overrides an earlier one.
void ApplyLine(std::string_view line, GameDisplay& d) {
  auto value_after = [&](std::string_view key) -> std::optional<std::string_view> {
    if (!line.starts_with(key)) return std::nullopt;
    return TrimSpace(line.substr(key.size()));
  };
  if (auto v = value_after("DevModeIndex:")) {
    int64_t n = ParseSaturating(*v);
    // An unparseable value gives 0, which is outside 1 to 11 and so is ignored here. For
    // WindowMode and Language, 0 is a valid value, so "WindowMode:x" sets full screen.
    if (n >= 1 && n <= 11) d.DevModeIndex = n;
  } else if (auto v = value_after("WindowMode:")) {
    int64_t n = ParseSaturating(*v);
    if (n == 0 || n == 1) d.WindowMode = n;
  } else if (auto v = value_after("ID:")) {
    d.Account = std::string(*v);
  } else if (auto v = value_after("Language:")) {
    int64_t n = ParseSaturating(*v);
    if (n >= 0) d.Language = n;
  }
}

}  // namespace

GameDisplay DecodeGameDisplay(std::string_view text) {
  GameDisplay display;
  text = StripUtf8Bom(text);
  // Lines end in LF or CR LF; a CR left at the end is trimmed as white space.
  while (!text.empty()) {
    size_t lf = text.find('\n');
    ApplyLine(TrimSpace(text.substr(0, lf)), display);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return display;
}

std::string EncodeGameDisplay(int64_t dev_mode_index, int64_t window_mode,
                              std::string_view account, int64_t language) {
  return Sprintf("DevModeIndex:%d\r\nWindowMode:%d\r\nID:%s\r\nLanguage:%d\r\n", dev_mode_index,
                 window_mode, account, language);
}

ReadDisplayResult ReadGameDisplay(std::string_view path) {
  ReadDisplayResult out;
  auto content = os::ReadRegularFile(path);
  if (!content) {
    // A missing file gives the defaults with no error; any other read failure gives the defaults
    // with the error.
    if (!content.error().IsNotFound()) out.error = content.error();
    return out;
  }
  out.display = DecodeGameDisplay(*content);
  return out;
}

Status WriteGameDisplay(std::string_view path, int64_t dev_mode_index, int64_t window_mode,
                          std::string_view account, int64_t language) {
  if (dev_mode_index < 1 || dev_mode_index > 11) return Fail(Error("DevModeIndex fuera de rango"));
  if (window_mode != 0 && window_mode != 1) return Fail(Error("WindowMode inválido"));
  // An empty or unreadable current file makes no backup, so an older ".bak" stays as it was.
  if (auto current = os::ReadRegularFile(path); current && !current->empty()) {
    // Best effort: the copy is for the player's recovery, not a condition.
    (void)os::WriteFileAtomic(std::string(path) + ".bak", *current);
  }
  return os::WriteFileAtomic(path,
                            EncodeGameDisplay(dev_mode_index, window_mode, account, language));
}

namespace {

constexpr json::RecordField<DisplayPrefs> kDisplayPrefsFields[] = {
    json::Member<&DisplayPrefs::UseRecommended>("use_recommended"),
};

}  // namespace

Status DecodeJson(const json::Value& v, DisplayPrefs& p, std::string_view ctx) {
  return json::DecodeRecord(v, "DisplayPrefs", ctx, kDisplayPrefsFields, p);
}

LoadPrefsResult LoadDisplayPrefs(std::string_view path) {
  auto content = os::ReadRegularFile(path);
  if (!content) {
    // A missing file means false with no error, not a failure.
    if (content.error().IsNotFound()) return {};
    return LoadPrefsResult{false, content.error()};
  }
  DisplayPrefs prefs;
  if (auto st = json::DecodeText(StripUtf8Bom(*content), prefs); !st) {
    return LoadPrefsResult{false, st.error()};
  }
  return LoadPrefsResult{prefs.UseRecommended, std::nullopt};
}

Status SaveDisplayPrefs(std::string_view path, bool use_recommended) {
  const DisplayPrefs prefs{use_recommended};
  // The JSON is written with two-space indentation and a trailing newline.
  return os::WriteFileAtomic(path, json::EncodeRecord(prefs, kDisplayPrefsFields).dump(2) + "\n");
}

}  // namespace common
