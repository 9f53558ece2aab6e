// The game's display file LauncherOption.if and the launcher's display
// preference BrightfoldDisplay.json, both as read from disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/json.h"
#include "common/base/text.h"
#include "common/display/display.h"
#include "fuzz_check.h"

namespace {

std::string Describe(const common::GameDisplay& d) {
  return std::to_string(d.DevModeIndex) + " " + std::to_string(d.WindowMode) + " [" + d.Account +
         "] " + std::to_string(d.Language);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  common::GameDisplay d = common::DecodeGameDisplay(text);
  FUZZ_CHECK(d.DevModeIndex >= 1 && d.DevModeIndex <= 11, "DevModeIndex out of range",
             Describe(d));
  FUZZ_CHECK(d.WindowMode == 0 || d.WindowMode == 1, "WindowMode out of range", Describe(d));
  FUZZ_CHECK(d.Language >= 0, "negative Language", Describe(d));

  // Decoded, then written as the launcher writes it, the file decodes to the
  // same values: saving the display never changes the game's other keys.
  std::string written =
      common::EncodeGameDisplay(d.DevModeIndex, d.WindowMode, d.Account, d.Language);
  common::GameDisplay again = common::DecodeGameDisplay(written);
  FUZZ_CHECK(again == d, "the written file decodes to other values", Describe(d), Describe(again));

  common::DisplayPrefs prefs;
  (void)common::json::DecodeText(common::StripUtf8Bom(text), prefs);
  return 0;
}
