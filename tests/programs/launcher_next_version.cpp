// The launcher built again with a newer version: what an operator publishes
// as the next launcher in the end-to-end self-update run. Linked before the
// common libraries, this definition is taken and theirs is never pulled in.
#include "common/base/version.h"

namespace common {
namespace {

constexpr char kMarked[] = "BRIGHTFOLD-LAUNCHER-VERSION:1.4.0";

}  // namespace

const std::string_view LauncherVersion =
    std::string_view(kMarked).substr(kLauncherVersionMarker.size());

}  // namespace common
