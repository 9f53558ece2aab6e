#pragma once
// The launcher's own version and the one comparison every version test uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Defined alone in launcher_version.cpp, so that a build for tests can link
// a newer version in its place (the self-update runs end to end). It points
// into a marked text, kLauncherVersionMarker followed by the version and a
// NUL, which the operator's tool finds in a build's bytes without running it.
extern const std::string_view LauncherVersion;
inline constexpr std::string_view kLauncherVersionMarker = "BRIGHTFOLD-LAUNCHER-VERSION:";

// "Brightfold-Native-Launcher/<LauncherVersion>".
std::string LauncherUserAgent();

// Two to four dot-separated decimal numbers with an optional leading v or V,
// white space around allowed; nullopt for anything else or a number that does
// not fit in 64 bits.
std::optional<std::vector<int64_t>> parseNumericVersion(std::string_view text);

// -1, 0 or 1 as left is older than, equal to or newer than right. Missing
// trailing parts count as zero; when either side is not a version, both are
// compared as lower-cased, trimmed text.
int CompareLauncherVersions(std::string_view left, std::string_view right);

// True when text matches the version pattern (after trimming).
bool IsLauncherVersionText(std::string_view text);

}  // namespace common
