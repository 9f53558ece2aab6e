#pragma once
// The smallest files the operator's tool takes for a launcher build of
// either platform, whatever platform the tests run on: the executable's
// signature, the marked version and, when given, a configuration trailer.

#include <string>

#include "common/selfupdate/launcher_build.h"

namespace testing_support {

// kind is kWindows ("MZ" and the PE signature where e_lfanew points) or
// kLinux (the ELF magic); config_json empty: no trailer.
std::string FakeLauncherBuild(common::ExecutableKind kind, const std::string& version,
                              const std::string& config_json);

}  // namespace testing_support
