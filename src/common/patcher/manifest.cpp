#include "common/patcher/manifest.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/patcher/paths.h"

namespace common {

namespace {

// The index keys never fail the entry (PatchBlockIndexRef).
Status DecodeIndexSize(const json::Value& v, PatchFile& f, std::string_view) {
  if (!f.BlockIndex) f.BlockIndex.emplace();
  int64_t n = -1;
  f.BlockIndex->Size = json::DecodeValue(v, n, "") ? n : -1;
  return {};
}

Status DecodeIndexSHA256(const json::Value& v, PatchFile& f, std::string_view) {
  if (!f.BlockIndex) f.BlockIndex.emplace();
  f.BlockIndex->SHA256 = v.is_string() ? v.get<std::string>() : "";
  return {};
}

json::Value EncodeIndexSize(const PatchFile& f) {
  return f.BlockIndex.value_or(PatchBlockIndexRef{}).Size;
}

json::Value EncodeIndexSHA256(const PatchFile& f) {
  return f.BlockIndex.value_or(PatchBlockIndexRef{}).SHA256;
}

bool HasBlockIndex(const PatchFile& f) { return f.BlockIndex.has_value(); }

constexpr json::RecordField<PatchFile> kPatchFileFields[] = {
    json::Member<&PatchFile::Path>("path"),
    json::Member<&PatchFile::Size>("size"),
    json::Member<&PatchFile::SHA256>("sha256"),
    {"block_index_size", DecodeIndexSize, EncodeIndexSize, HasBlockIndex},
    {"block_index_sha256", DecodeIndexSHA256, EncodeIndexSHA256, HasBlockIndex},
};

}  // namespace

// Found by the list decoder and encoder of PatchManifest::Files.
Status DecodeJson(const json::Value& v, PatchFile& f, std::string_view ctx) {
  return json::DecodeRecord(v, "PatchFile", ctx, kPatchFileFields, f);
}

json::Value EncodeJson(const PatchFile& f) { return json::EncodeRecord(f, kPatchFileFields); }

namespace {

constexpr json::RecordField<PatchManifest> kPatchManifestFields[] = {
    json::Member<&PatchManifest::Schema>("schema"),
    json::Member<&PatchManifest::Version>("version"),
    json::Member<&PatchManifest::GeneratedAt>("generated_at"),
    json::Member<&PatchManifest::Files>("files"),
};

}  // namespace

Status DecodeJson(const json::Value& v, PatchManifest& m, std::string_view ctx) {
  return json::DecodeRecord(v, "PatchManifest", ctx, kPatchManifestFields, m);
}

std::string EncodePatchManifest(const PatchManifest& manifest) {
  return json::EncodeRecord(manifest, kPatchManifestFields).dump(2) + "\n";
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
