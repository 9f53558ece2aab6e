/*
 * Restoring saved values newest first returns a variable set twice to its value before the first
 * Set.
 */
#include "support/scoped_env.h"

namespace testing_support {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetEnvVar(it->first, it->second);
}

void ScopedEnv::Set(const std::string& name, std::optional<std::string> value) {
  saved_.emplace_back(name, GetEnvVar(name));
  SetEnvVar(name, value);
}

}  // namespace testing_support
