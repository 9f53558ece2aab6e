#pragma once
// The launcher updates it has handed over to, remembered beside it, so a
// published build that keeps asking to be installed (a label that does not
// match the build, a build that will not report its own version) is
// installed at most once a day instead of restarting the launcher in a loop.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/launcher_owned_files.h"

namespace launcher {

struct SelfUpdateAttempt {
  std::string version;
  std::string sha256;  // lower case
  std::string day;     // "YYYY-MM-DD", UTC

  bool operator==(const SelfUpdateAttempt&) const = default;
};

// The last attempt recorded at path; an empty record when there is none or
// the file cannot be read (the guard then lets one more attempt through).
SelfUpdateAttempt loadSelfUpdateAttempt(std::string_view path);

// Replaces the record at path.
common::Status saveSelfUpdateAttempt(std::string_view path, const SelfUpdateAttempt& attempt);

}  // namespace launcher
