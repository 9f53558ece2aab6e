#pragma once
// Sets or removes environment variables for the life of a test, restoring
// their previous values afterwards.

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // value nullopt removes the variable.
  void Set(const std::string& name, std::optional<std::string> value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The platform's setting of one variable (nullopt removes it).
void SetEnvVar(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> GetEnvVar(const std::string& name);

}  // namespace testing_support
