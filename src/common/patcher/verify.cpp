#include "common/patcher/verify.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/disk_check.h"
#include "common/patcher/file_hash_pool.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

// What the cheap checks of one entry decided.
struct Examined {
  enum class State { kNeeded, kCurrent, kHash, kError } state = State::kCurrent;
  size_t ticket = 0;            // kHash
  std::optional<Error> error;  // kError
  std::optional<os::FileStamp> stamp;  // kHash with a cache: before the file was read
};

class Examiner {
 public:
  Examiner(std::string_view root, FileHashPool& pool, VerifyCache* cache)
      : absolute_root_(os::AbsolutePath(root)),
        disk_(absolute_root_ ? *absolute_root_ : std::string()),
        pool_(pool),
        cache_(cache) {}

  Examined Examine(const PatchFile& f) {
    using State = Examined::State;
    auto protected_error = [&f] {
      return Examined{State::kError, 0, ProtectedPatchPathError(f.Path)};
    };
    if (IsProtectedPatchPath(f.Path)) return protected_error();
    if (!absolute_root_) return Examined{State::kError, 0, absolute_root_.error()};
    auto target = ResolvePatchTarget(*absolute_root_, f.Path);
    if (!target) return Examined{State::kError, 0, target.error()};
    // The system's own conversion may name a file other than the lexical
    // rule foresaw; judge what will really be written.
    std::string relative = target->relative;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (IsProtectedName(UnicodeLower(relative))) return protected_error();
    // And what the path names on the real disk: short aliases, links and
    // special files.
    if (auto st = disk_.Check(*target, f.Path); !st) return Examined{State::kError, 0, st.error()};

    auto stamp = os::StampOf(target->path);
    if (!stamp) {
      if (stamp.error().IsNotFound()) return Examined{State::kNeeded};
      return Examined{State::kError, 0, stamp.error()};
    }
    if (stamp->is_dir || stamp->size != f.Size) return Examined{State::kNeeded};
    if (cache_ == nullptr) return Examined{State::kHash, pool_.Submit(std::move(target->path))};
    if (auto digest = cache_->Trusted(f.Path, *stamp)) {
      return Examined{EqualFoldAscii(*digest, f.SHA256) ? State::kCurrent : State::kNeeded};
    }
    return Examined{State::kHash, pool_.Submit(std::move(target->path)), std::nullopt, *stamp};
  }

 private:
  Result<std::string> absolute_root_;
  PatchTargetDiskCheck disk_;
  FileHashPool& pool_;
  VerifyCache* cache_;
};

}  // namespace

Result<std::vector<PatchFile>> PatchFilesNeeded(std::string_view root,
                                                const PatchVerifyProgress& progress,
                                                const PatchManifest& manifest,
                                                size_t hash_threads, VerifyCache* cache) {
  const std::vector<PatchFile>& files = manifest.Files;
  const int64_t total = static_cast<int64_t>(files.size());
  std::vector<PatchFile> needed;
  if (files.empty()) return needed;

  FileHashPool pool(hash_threads);
  Examiner examiner(root, pool, cache);
  // How far the cheap checks run ahead of the entry being reported, so that
  // every hashing thread has work queued while the oldest digest completes.
  const size_t lookahead = 16 * pool.threads() + 16;
  std::deque<Examined> window;
  size_t examined = 0;
  bool stopped = false;  // an entry failed: nothing after it is examined

  for (size_t i = 0; i < files.size(); ++i) {
    while (!stopped && examined < files.size() && window.size() < lookahead) {
      window.push_back(examiner.Examine(files[examined++]));
      stopped = window.back().state == Examined::State::kError;
    }
    Examined e = std::move(window.front());
    window.pop_front();
    bool is_needed = false;
    switch (e.state) {
      case Examined::State::kError:
        return Fail(*e.error);
      case Examined::State::kNeeded:
        is_needed = true;
        break;
      case Examined::State::kCurrent:
        break;
      case Examined::State::kHash: {
        auto digest = pool.Take(e.ticket);
        if (!digest) return Fail(digest.error());
        is_needed = !EqualFoldAscii(*digest, files[i].SHA256);
        if (cache != nullptr && e.stamp) cache->Record(files[i].Path, *e.stamp, std::move(*digest));
        break;
      }
    }
    if (is_needed) needed.push_back(files[i]);
    if (progress) progress(static_cast<int64_t>(i) + 1, total);
  }
  return needed;
}

}  // namespace common
