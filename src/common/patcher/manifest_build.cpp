/*
 * Builds a patch manifest for a folder by walking it depth-first, sorting the regular files by
 * their "/"-separated relative path, and setting protected paths aside. The remaining files are
 * hashed in parallel by a FileHashPool, and their digests are collected in submission order. The
 * manifest is validated only once it is complete, so any failure returns an error and no partial
 * manifest.
 */
#include "common/patcher/manifest_build.h"

#include <algorithm>

#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/file_hash_pool.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

struct Found {
  std::string relative;  // "/" separators
  std::string path;      // as the file functions take it
  int64_t size = 0;
};

// Recurses depth-first and stops at the first folder that cannot be listed. Relative paths always
// use "/" whatever the platform separator is, and entries that are neither folders nor files are
// dropped.
Status Walk(const std::string& dir, const std::string& prefix, std::vector<Found>& out) {
  auto entries = os::ListDir(dir);
  if (!entries) return Fail(entries.error());
  for (os::DirEntry& e : *entries) {
    std::string relative = prefix.empty() ? e.name : prefix + "/" + e.name;
    std::string path = os::JoinPath(dir, e.name);
    if (e.kind == os::DirEntry::Kind::kDir) {
      if (auto st = Walk(path, relative, out); !st) return st;
    } else if (e.kind == os::DirEntry::Kind::kFile) {
      out.push_back(Found{std::move(relative), std::move(path), e.size});
    }
  }
  return {};
}

}  // namespace

Result<BuiltPatchManifest> BuildPatchManifest(std::string_view dir, std::string_view version,
                                              std::string_view generated_at,
                                              size_t hash_threads) {
  std::vector<Found> found;
  if (auto st = Walk(std::string(dir), "", found); !st) return Fail(st.error());
  // Sorting makes the manifest independent of the order ListDir returns entries in, and skipped,
  // filled from this order, comes out sorted too.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.relative < b.relative; });

  BuiltPatchManifest out;
  out.manifest.Schema = 1;
  out.manifest.Version = std::string(version);
  out.manifest.GeneratedAt = std::string(generated_at);
  // These pointers stay valid because found is not changed after this point.
  std::vector<const Found*> kept;
  for (const Found& f : found) {
    if (IsProtectedPatchPath(f.relative)) {
      out.skipped.push_back(f.relative);
    } else {
      kept.push_back(&f);
    }
  }

  FileHashPool pool(hash_threads);
  // Every file is queued at once: tickets are taken in the same order, so the
  // workers never run out of work while the oldest digest completes.
  for (const Found* f : kept) pool.Submit(f->path);
  out.manifest.Files.reserve(kept.size());
  // Take(i) yields the digest of the i-th Submit; the first failed digest ends the build and later
  // ones are never read.
  for (size_t i = 0; i < kept.size(); ++i) {
    auto digest = pool.Take(i);
    if (!digest) return Fail(digest.error());
    out.manifest.Files.push_back(PatchFile{kept[i]->relative, kept[i]->size, std::move(*digest)});
  }
  // Catches what only the whole list shows, such as two names that differ only in letter case.
  if (auto st = ValidatePatchManifest(out.manifest); !st) return Fail(st.error());
  return out;
}

}  // namespace common
