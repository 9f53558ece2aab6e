/*
 * Uses the C library's setenv, unsetenv and getenv; setenv's last argument 1 overwrites an
 * existing value, and a variable that is not set reads as nullopt.
 */
#include <cstdlib>

#include "support/scoped_env.h"

namespace testing_support {

void SetEnvVar(const std::string& name, const std::optional<std::string>& value) {
  if (value.has_value()) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

std::optional<std::string> GetEnvVar(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace testing_support
