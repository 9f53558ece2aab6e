#pragma once
// Makes a folder refuse new files for the life of the object, for tests of
// write failures. Works for root too where the file system allows it (the
// immutable flag); otherwise inactive, with the reason.

#include <string>

namespace testing_support {

class WriteProtect {
 public:
  explicit WriteProtect(std::string folder);
  ~WriteProtect();
  WriteProtect(const WriteProtect&) = delete;
  WriteProtect& operator=(const WriteProtect&) = delete;

  bool active() const { return active_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  bool active_ = false;
  bool immutable_ = false;
  std::string reason_;
};

}  // namespace testing_support
