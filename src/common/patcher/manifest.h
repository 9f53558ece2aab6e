#pragma once
// The patch manifest: every file a patched client must contain, with its
// exact size and SHA-256. Fetched from the CMS, decoded and checked
// completely before any file of the client is looked at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common {

// The block index published beside a file ("block_index_size",
// "block_index_sha256"), named in the manifest so that a signed manifest
// covers it too. Launchers that do not know the keys ignore them. Values of
// the wrong type decode as Size -1 or an empty SHA256 instead of failing
// the manifest: a bad index only costs the file's delta.
struct PatchBlockIndexRef {
  int64_t Size = -1;
  std::string SHA256;  // lower case after validation when it is a digest

  bool operator==(const PatchBlockIndexRef&) const = default;
};

struct PatchFile {
  std::string Path;  // relative to the client folder; after validation "/"-separated and clean
  int64_t Size = 0;
  std::string SHA256;  // after validation 64 lower-case hexadecimal digits
  std::optional<PatchBlockIndexRef> BlockIndex;

  bool operator==(const PatchFile&) const = default;
};

struct PatchManifest {
  int64_t Schema = 0;
  std::string Version;
  std::string GeneratedAt;
  std::vector<PatchFile> Files;
};

// The document form: schema, version, generated_at, files (path, size,
// sha256, and block_index_size and block_index_sha256 for a file with an
// index), indented by two spaces.
std::string EncodePatchManifest(const PatchManifest& manifest);

// Checks the manifest completely, in list order, stopping at the first
// failure, and normalises every entry in place (Path as SafePatchRelativePath
// gives it with "/" separators, SHA256 in lower case). Errors:
// "schema de manifest no soportado: %d", "manifest sin version",
// "archivo %d: %w" (1-based position, the path error as cause),
// "archivo %s: size inválido", "archivo %s: sha256 inválido",
// "archivo duplicado en manifest: %s" (two paths for which the file system
// will use names equal when lower-cased, "a.dat" and "A.DAT." say), then
// "tamaño total del manifest fuera de rango" when the sizes add up past
// 2^63 - 1 bytes. Duplicates are found by sorting, in n log n whatever the
// paths are.
Status ValidatePatchManifest(PatchManifest& manifest);

// Decodes a manifest body, which must be exactly one JSON value, into a fresh
// record and validates it: "manifest JSON inválido: %w" for a document that
// does not decode, then ValidatePatchManifest's errors.
Result<PatchManifest> DecodePatchManifest(std::string_view body);


}  // namespace common
