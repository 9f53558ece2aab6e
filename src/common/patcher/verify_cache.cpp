/*
 * Keeps file digests keyed by manifest path in a JSON document tied to the client folder's
 * absolute path. Load keeps only entries whose times lie earlier than the cache file's own
 * modification time minus a margin. Trusted returns a loaded digest only for an identical stamp,
 * and Record adds freshly computed digests. Both copy into a second map, so Save writes only what
 * this run trusted or recorded.
 */
#include "common/patcher/verify_cache.h"

#include <type_traits>
#include <utility>

#include "common/base/json.h"
#include "common/os/file.h"
#include "common/os/path.h"

namespace common {
namespace {

constexpr std::string_view kKind = "brightfold-verify-cache";
constexpr int64_t kVersion = 1;

// When the root cannot be made absolute, the text as given is used; Load's root comparison and
// Save still agree because both go through the constructor.
std::string Absolute(std::string_view root) {
  auto absolute = os::AbsolutePath(root);
  return absolute ? *absolute : std::string(root);
}

// Whether doc has key with exactly value (of value's type).
template <typename T>
bool Member(const json::Value& doc, const char* key, const T& value) {
  auto it = doc.find(key);
  if (it == doc.end()) return false;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() && it->template get<std::string>() == value;
  } else {
    return it->is_number_integer() && it->template get<int64_t>() == value;
  }
}

// One entry as written: [path, size, modified, changed, volume, file id, sha256].
bool DecodeEntry(const json::Value& v, std::string& path, os::FileStamp& stamp,
                 std::string& sha256) {
  // Size and times must be integers and volume and file id unsigned; any other shape rejects the
  // entry.
  if (!v.is_array() || v.size() != 7 || !v[0].is_string() || !v[6].is_string()) return false;
  for (size_t i = 1; i <= 3; ++i) {
    if (!v[i].is_number_integer()) return false;
  }
  for (size_t i = 4; i <= 5; ++i) {
    if (!v[i].is_number_unsigned()) return false;
  }
  path = v[0].get<std::string>();
  stamp.size = v[1].get<int64_t>();
  stamp.modified = v[2].get<int64_t>();
  stamp.changed = v[3].get<int64_t>();
  stamp.volume = v[4].get<uint64_t>();
  stamp.file_id = v[5].get<uint64_t>();
  sha256 = v[6].get<std::string>();
  return true;
}

}  // namespace

VerifyCache::VerifyCache(std::string root) : root_(Absolute(root)) {}

VerifyCache VerifyCache::Load(std::string_view file, std::string_view root,
                              std::chrono::milliseconds racy_margin) {
  VerifyCache cache{std::string(root)};
  // The cache file's own modification time is when its entries were last
  // known right, on the file system's clock (not this machine's).
  auto written = os::StampOf(file);
  auto text = os::ReadFile(file);
  if (!written || !text) return cache;
  auto doc = json::Parse(*text);
  if (!doc || !doc->is_object() || !Member(*doc, "kind", std::string(kKind)) ||
      !Member(*doc, "version", kVersion) || !Member(*doc, "root", cache.root_)) {
    return cache;
  }
  const auto files = doc->find("files");
  if (files == doc->end() || !files->is_array()) return cache;
  // Converts the margin from milliseconds to file-time ticks: with 1000 ticks a second, 3000 ms
  // gives 3000 ticks.
  const int64_t margin = racy_margin.count() * os::FileTimeTicksPerSecond() / 1000;
  const int64_t trusted_before = written->modified - margin;
  for (const json::Value& v : *files) {
    std::string path, sha256;
    os::FileStamp stamp;
    // One malformed entry discards the whole file, including entries already accepted.
    if (!DecodeEntry(v, path, stamp, sha256)) return VerifyCache{std::string(root)};
    // An entry whose modification or change time falls within the margin is skipped, so its file
    // is hashed again.
    if (stamp.modified >= trusted_before || stamp.changed >= trusted_before) continue;
    cache.loaded_[std::move(path)] = Entry{stamp, std::move(sha256)};
  }
  return cache;
}

std::optional<std::string> VerifyCache::Trusted(std::string_view path,
                                                const os::FileStamp& stamp) {
  auto it = loaded_.find(std::string(path));
  // Every field of the stamp must match; any difference makes the caller hash the file.
  if (it == loaded_.end() || it->second.stamp != stamp) return std::nullopt;
  ++trusted_;
  // Copied into kept_ so Save writes it again; entries never asked for drop out.
  kept_[it->first] = it->second;
  return it->second.sha256;
}

void VerifyCache::Record(std::string_view path, const os::FileStamp& stamp, std::string sha256) {
  ++recorded_;
  kept_[std::string(path)] = Entry{stamp, std::move(sha256)};
}

Status VerifyCache::Save(std::string_view file) const {
  json::Value files = json::Value::array();
  for (const auto& [path, e] : kept_) {
    files.push_back({path, e.stamp.size, e.stamp.modified, e.stamp.changed, e.stamp.volume,
                     e.stamp.file_id, e.sha256});
  }
  json::Value doc = json::Value::object();
  doc["kind"] = kKind;
  doc["version"] = kVersion;
  doc["root"] = root_;
  doc["files"] = std::move(files);
  // Dumped compactly, with invalid UTF-8 in paths replaced rather than failing the write.
  return os::WriteFileAtomic(file, doc.dump(-1, ' ', false, json::Value::error_handler_t::replace));
}

}  // namespace common
