/*
 * TempDir makes a uniquely named folder under the system temporary folder, optionally with nested
 * folders inside it, and hands out paths within it. It deletes the whole tree when it is
 * destroyed. root_ keeps the top folder for removal, while path_ may point deeper. ReadAll returns
 * a file's content, or a marker text when the file cannot be read.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/os/file.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"

namespace fs = std::filesystem;

namespace testing_support {

using common::os::PathFromUtf8;
using common::os::PathToUtf8;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  // Each name mixes a random number with a process-wide counter. A name that is already taken
  // makes create_directory return false, and the loop tries the next one.
  for (;;) {
    fs::path candidate = base / PathFromUtf8("brightfold-test-" + std::to_string(rd()) + "-" +
                                             std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      root_ = path_ = PathToUtf8(candidate.make_preferred());
      return;
    }
  }
}

TempDir::TempDir(std::string_view below) : TempDir() {
  if (below.empty()) return;
  // start may equal below.size(), so the last part is joined too. For "a/b": start 0 finds the
  // slash at 1 and joins "a"; start 2 finds none, so the end is 3 and "b" is joined; start 4 stops
  // the loop.
  for (size_t start = 0; start <= below.size();) {
    size_t slash = std::min(below.find('/', start), below.size());
    path_ = common::os::JoinPath(path_, below.substr(start, slash - start));
    start = slash + 1;
  }
  fs::create_directories(PathFromUtf8(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::path p = PathFromUtf8(root_);
  // Tests may leave read-only folders behind; make them writable again.
  for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Never through a link: it may lead out of the folder (to /dev/zero, say).
    if (!it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The root itself also gets owner permissions, so that remove_all can delete the entries inside
  // it.
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(p, ec);
}

std::string TempDir::File(std::string_view name) const {
  return common::os::JoinPath(path_, name);
}

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::string p = File(name);
  fs::create_directories(PathFromUtf8(common::os::DirName(p)));
  std::ofstream out(PathFromUtf8(p), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string ReadAll(const std::string& path) {
  auto r = common::os::ReadFile(path);
  return r ? *r : "<missing>";
}

}  // namespace testing_support
