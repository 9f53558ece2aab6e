#pragma once
// The digests of a client's files with the stamps they had when hashed, kept
// beside the launcher so that a start-up check need not read an unchanged
// client again. Only a shortcut: a digest is trusted while every part of
// its file's stamp (size, modification and change time, identity) is the
// one recorded, and a file whose times lie too close to the cache's own
// writing is hashed again, since a change within the file system's time
// resolution would leave its times as they were.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/base/error.h"
#include "common/os/file_info.h"

namespace common {

// Times closer than this to the cache's writing are not trusted: more than
// the coarsest time resolution of the file systems a client lives on (FAT's
// two seconds).
inline constexpr std::chrono::milliseconds kVerifyCacheRacyMargin{3000};

class VerifyCache {
 public:
  // An empty cache for the client folder root.
  explicit VerifyCache(std::string root);

  // The cache of root kept in file. A missing, unreadable or damaged file,
  // or one written for another folder, gives an empty cache.
  static VerifyCache Load(std::string_view file, std::string_view root,
                          std::chrono::milliseconds racy_margin = kVerifyCacheRacyMargin);

  // The digest recorded for the manifest path when stamp is the recorded one
  // and not too close to the cache's writing; the entry is then kept for the
  // next Save.
  std::optional<std::string> Trusted(std::string_view path, const os::FileStamp& stamp);

  // The digest just computed of the file that had stamp before it was read.
  void Record(std::string_view path, const os::FileStamp& stamp, std::string sha256);

  // Writes the entries trusted or recorded since the cache was made (files
  // the manifest no longer names drop out), through a temporary file and a
  // rename.
  Status Save(std::string_view file) const;

  int64_t trusted() const { return trusted_; }
  int64_t recorded() const { return recorded_; }

 private:
  struct Entry {
    os::FileStamp stamp;
    std::string sha256;
  };

  std::string root_;
  std::unordered_map<std::string, Entry> loaded_;  // trustworthy entries of the file read
  std::unordered_map<std::string, Entry> kept_;    // what Save writes
  int64_t trusted_ = 0;
  int64_t recorded_ = 0;
};

}  // namespace common
