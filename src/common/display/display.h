#pragma once
// The game's display settings file "LauncherOption.if", the launcher's own
// preference "BrightfoldDisplay.json", and the game's resolution table.
//
// The functions without a path work on the files beside the launcher
// executable; the ...At forms take the path explicitly.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json_fwd.h"

namespace common {

struct Resolution {
  int Index = 0;
  int Width = 0;
  int Height = 0;
  std::string_view Label;
};

// The game's mode indices 1 to 11, in order.
extern const std::array<Resolution, 11> resolutions;

inline constexpr int kDefaultDevModeIndex = 11;

// The entry with this index, or the last one (11, 1920 x 1080).
Resolution ResolutionByIndex(int64_t index);

// The entry matching the screen exactly, else the largest area that fits,
// else the first entry (800 x 600) even when it does not fit.
Resolution BestResolutionForScreen(int64_t width, int64_t height);

struct GameDisplay {
  int64_t DevModeIndex = kDefaultDevModeIndex;
  int64_t WindowMode = 0;  // 1 windowed, 0 full screen
  std::string Account;     // "ID": kept for the game, never changed here
  int64_t Language = 0;    // kept for the game, never changed here

  bool operator==(const GameDisplay&) const = default;
};

// What ReadGameDisplay returns: always a record (the defaults where the file
// says nothing usable), and the read error of a file that exists but cannot
// be read. Only a regular file is read: a folder, a FIFO or a device there
// is the defaults with os::NotRegularFileError, and never waited on.
struct ReadDisplayResult {
  GameDisplay display;
  std::optional<Error> error;
};

ReadDisplayResult ReadGameDisplay(std::string_view path);

// The file's text as ReadGameDisplay reads it: lines "Key:value" ending in LF
// or CR LF, an optional UTF-8 BOM, unknown lines and unusable values ignored.
GameDisplay DecodeGameDisplay(std::string_view text);

// The four lines WriteGameDisplay writes, without its range checks.
std::string EncodeGameDisplay(int64_t dev_mode_index, int64_t window_mode,
                              std::string_view account, int64_t language);

// Refuses out-of-range values before touching anything; copies a non-empty
// current file to path + ".bak"; then replaces the file with the four lines,
// or fails when something other than a regular file is at path.
// The replacement goes through a temporary file and a rename, so the game's
// file is always either the old or the new content.
Status WriteGameDisplay(std::string_view path, int64_t dev_mode_index, int64_t window_mode,
                          std::string_view account, int64_t language);

struct DisplayPrefs {
  bool UseRecommended = false;
};

Status DecodeJson(const json::Value& v, DisplayPrefs& out, std::string_view ctx);

// The use-recommended flag; false with no error when the file is missing,
// false with the error when it cannot be read or decoded or is not a regular
// file.
struct LoadPrefsResult {
  bool use_recommended = false;
  std::optional<Error> error;
};

LoadPrefsResult LoadDisplayPrefs(std::string_view path);

Status SaveDisplayPrefs(std::string_view path, bool use_recommended);

}  // namespace common
