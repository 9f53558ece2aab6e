/*
 * Compares the file's canonical path with the targets of this process's /proc/self/fd links; a
 * path that cannot be resolved, such as a missing file, counts as not open.
 */
#include <unistd.h>

#include <filesystem>

#include "support/open_files.h"

namespace testing_support {

bool NoOpenHandle(const std::string& path) {
  std::error_code ec;
  std::filesystem::path want = std::filesystem::canonical(path, ec);
  if (ec) return true;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    auto target = std::filesystem::read_symlink(fd.path(), link_ec);
    if (!link_ec && target == want) return false;
  }
  return true;
}

}  // namespace testing_support
