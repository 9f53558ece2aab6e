#include "common/patcher/manifest.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/patcher/paths.h"

namespace common {

Status DecodeJson(const json::Value& v, PatchFile& f, std::string_view ctx) {
  // The index keys never fail the entry (PatchBlockIndexRef).
  auto index_size = [&f](const json::Value& value, std::string_view) -> Status {
    if (value.is_null()) return {};
    if (!f.BlockIndex) f.BlockIndex.emplace();
    int64_t n = -1;
    f.BlockIndex->Size = json::DecodeValue(value, n, "") ? n : -1;
    return {};
  };
  auto index_sha = [&f](const json::Value& value, std::string_view) -> Status {
    if (value.is_null()) return {};
    if (!f.BlockIndex) f.BlockIndex.emplace();
    f.BlockIndex->SHA256 = value.is_string() ? value.get<std::string>() : "";
    return {};
  };
  return json::DecodeObject(v, "PatchFile", ctx,
                            {json::Field("path", f.Path), json::Field("size", f.Size),
                             json::Field("sha256", f.SHA256),
                             json::FieldBinding{"block_index_size", index_size},
                             json::FieldBinding{"block_index_sha256", index_sha}});
}

Status DecodeJson(const json::Value& v, PatchManifest& m, std::string_view ctx) {
  return json::DecodeObject(v, "PatchManifest", ctx,
                            {json::Field("schema", m.Schema), json::Field("version", m.Version),
                             json::Field("generated_at", m.GeneratedAt),
                             json::Field("files", m.Files)});
}

std::string EncodePatchManifest(const PatchManifest& manifest) {
  json::Value doc = json::Value::object();
  doc["schema"] = manifest.Schema;
  doc["version"] = manifest.Version;
  doc["generated_at"] = manifest.GeneratedAt;
  json::Value files = json::Value::array();
  for (const PatchFile& f : manifest.Files) {
    json::Value entry = json::Value::object();
    entry["path"] = f.Path;
    entry["size"] = f.Size;
    entry["sha256"] = f.SHA256;
    if (f.BlockIndex) {
      entry["block_index_size"] = f.BlockIndex->Size;
      entry["block_index_sha256"] = f.BlockIndex->SHA256;
    }
    files.push_back(std::move(entry));
  }
  doc["files"] = std::move(files);
  return doc.dump(2) + "\n";
}

namespace {

// Two entries name the same file when the names the file system will use for
// them are equal without regard to letter case: Windows drops trailing dots
// and blanks, so "a.dat" and "a.dat." are one file there.
std::string DuplicateKey(const std::string& normalised_path) {
  auto name = FileSystemPatchName(normalised_path);
  return name ? std::move(*name) : UnicodeLower(normalised_path);
}

// The position of the first key that an earlier position also holds, or
// keys.size(). Sorting costs n log n comparisons whatever the keys are; a hash
// table can be driven to n² probes by keys crafted to collide.
size_t FirstRepeated(const std::vector<std::string>& keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  size_t first = keys.size();
  for (size_t k = 1; k < order.size(); ++k) {
    if (keys[order[k]] == keys[order[k - 1]]) first = std::min(first, order[k]);
  }
  return first;
}

// The checks of one entry on its own, normalising it in place.
Status CheckEntry(PatchFile& f, size_t index) {
  auto rel = SafePatchRelativePath(f.Path);
  if (!rel) return Fail(Errorf("archivo %d: %w", index + 1, rel.error()));
  std::replace(rel->begin(), rel->end(), '\\', '/');
  f.Path = std::move(*rel);
  if (f.Size < 0) return Fail(Errorf("archivo %s: size inválido", f.Path));
  if (!IsSHA256Hex(f.SHA256)) return Fail(Errorf("archivo %s: sha256 inválido", f.Path));
  f.SHA256 = AsciiLower(f.SHA256);
  if (f.BlockIndex && IsSHA256Hex(f.BlockIndex->SHA256)) {
    f.BlockIndex->SHA256 = AsciiLower(f.BlockIndex->SHA256);
  }
  return {};
}

}  // namespace

Status ValidatePatchManifest(PatchManifest& manifest) {
  if (manifest.Schema != 1) {
    return Fail(Errorf("schema de manifest no soportado: %d", manifest.Schema));
  }
  if (TrimSpace(manifest.Version).empty()) return Fail(Error("manifest sin version"));
  std::vector<PatchFile>& files = manifest.Files;
  std::vector<std::string> keys;
  keys.reserve(files.size());
  Status entry_failure;
  for (size_t i = 0; i < files.size() && entry_failure; ++i) {
    entry_failure = CheckEntry(files[i], i);
    if (entry_failure) keys.push_back(DuplicateKey(files[i].Path));
  }
  // Stopping at the first failure in list order: a repeated path before the
  // first entry that fails its own checks is reported first.
  if (size_t repeated = FirstRepeated(keys); repeated < keys.size()) {
    return Fail(Errorf("archivo duplicado en manifest: %s", files[repeated].Path));
  }
  if (!entry_failure) return entry_failure;
  // Every sum of sizes (what a run downloads) must fit in 64 bits.
  int64_t total = 0;
  for (const PatchFile& f : files) {
    if (f.Size > std::numeric_limits<int64_t>::max() - total) {
      return Fail(Error("tamaño total del manifest fuera de rango"));
    }
    total += f.Size;
  }
  return {};
}

Result<PatchManifest> DecodePatchManifest(std::string_view body) {
  PatchManifest manifest;
  if (auto st = json::DecodeText(body, manifest); !st) {
    return Fail(Errorf("manifest JSON inválido: %w", st.error()));
  }
  if (auto st = ValidatePatchManifest(manifest); !st) return Fail(st.error());
  return manifest;
}

}  // namespace common
