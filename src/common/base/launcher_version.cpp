/*
 * Gives the launcher's version as the part of kMarked after the first
 * kLauncherVersionMarker.size() characters, viewing the static array.
 */
#include "common/base/version.h"

namespace common {
namespace {

constexpr char kMarked[] = "BRIGHTFOLD-LAUNCHER-VERSION:1.3.1";

}  // namespace

const std::string_view LauncherVersion =
    std::string_view(kMarked).substr(kLauncherVersionMarker.size());

}  // namespace common
