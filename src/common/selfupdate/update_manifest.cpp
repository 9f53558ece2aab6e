/*
 * Decodes, validates and builds launcher update manifests. One field table ties the struct's six
 * members to their JSON keys and serves both decoding and encoding, so the two always agree.
 * DecodeLauncherUpdateManifest parses, decodes, then validates. Both builders go through the
 * private Manifest helper, which trims, sets schema 1 and validates. A manifest built here
 * therefore passes the same rules the launcher applies when it reads one.
 */
#include "common/selfupdate/update_manifest.h"

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/os/file_sha256.h"
#include "common/selfupdate/native_executable.h"

namespace common {

namespace {

// Each entry binds a JSON key to a member pointer; this order is the key order EncodeJson writes.
constexpr json::RecordField<LauncherUpdateManifest> kLauncherUpdateManifestFields[] = {
    json::Member<&LauncherUpdateManifest::Schema>("schema"),
    json::Member<&LauncherUpdateManifest::Version>("version"),
    json::Member<&LauncherUpdateManifest::GeneratedAt>("generated_at"),
    json::Member<&LauncherUpdateManifest::FileURL>("file_url"),
    json::Member<&LauncherUpdateManifest::Size>("size"),
    json::Member<&LauncherUpdateManifest::SHA256>("sha256"),
};

}  // namespace

Status DecodeJson(const json::Value& v, LauncherUpdateManifest& m, std::string_view ctx) {
  return json::DecodeRecord(v, "LauncherUpdateManifest", ctx, kLauncherUpdateManifestFields, m);
}

json::Value EncodeJson(const LauncherUpdateManifest& m) {
  return json::EncodeRecord(m, kLauncherUpdateManifestFields);
}

Status ValidateLauncherUpdateManifest(const LauncherUpdateManifest& m) {
  // Only schema 1 is accepted; any other value, the struct's default 0 included, is refused.
  if (m.Schema != 1) return Fail(Errorf("launcher update schema inválido: %d", m.Schema));
  // A number past 64 bits matches the pattern but has no numeric order: the
  // flow's comparison with the running version would fall back to text.
  if (!parseNumericVersion(m.Version)) {
    return Fail(Errorf("launcher update version inválida: %q", m.Version));
  }
  // The URL is trimmed only for this test, so whitespace alone counts as missing; m itself is not
  // changed.
  if (TrimSpace(m.FileURL).empty()) return Fail(Error("launcher update sin file_url"));
  // Zero or negative sizes are refused, so a valid manifest never describes an empty file.
  if (m.Size <= 0) return Fail(Error("launcher update size inválido"));
  // Surrounding spaces are tolerated, and IsSHA256Hex accepts either letter case.
  if (!IsSHA256Hex(TrimSpace(m.SHA256))) return Fail(Error("launcher update SHA-256 inválido"));
  return {};
}

Result<LauncherUpdateManifest> DecodeLauncherUpdateManifest(std::string_view body) {
  auto value = json::ParseFirst(body);
  // Parse and decode failures share one prefix and wrap their cause.
  if (!value) return Fail(Errorf("launcher update manifest JSON inválido: %w", value.error()));
  LauncherUpdateManifest m;
  if (auto st = json::DecodeValue(*value, m, ""); !st) {
    return Fail(Errorf("launcher update manifest JSON inválido: %w", st.error()));
  }
  // Validation errors pass through as they are, without the JSON prefix.
  if (auto st = ValidateLauncherUpdateManifest(m); !st) return Fail(st.error());
  return m;
}

namespace {

// Stores version and file_url trimmed but generated_at and sha256 as given. For example, version "
// 1.2.3 " is stored as "1.2.3". Whatever results must pass validation before it is returned.
Result<LauncherUpdateManifest> Manifest(int64_t size, std::string sha256,
                                        std::string_view version, std::string_view file_url,
                                        std::string_view generated_at) {
  LauncherUpdateManifest m;
  m.Schema = 1;
  m.Version = std::string(TrimSpace(version));
  m.GeneratedAt = std::string(generated_at);
  m.FileURL = std::string(TrimSpace(file_url));
  m.Size = size;
  m.SHA256 = std::move(sha256);
  if (auto st = ValidateLauncherUpdateManifest(m); !st) return Fail(st.error());
  return m;
}

}  // namespace

Result<LauncherUpdateManifest> MakeLauncherUpdateManifest(std::string_view exe_path,
                                                          std::string_view version,
                                                          std::string_view file_url,
                                                          std::string_view generated_at) {
  // The recorded size and digest are exactly those DigestFile reports for the file.
  auto digest = os::DigestFile(exe_path);
  if (!digest) return Fail(digest.error());
  auto m = Manifest(digest->Size, std::move(digest->SHA256), version, file_url, generated_at);
  // Validation runs before the executable check, so a bad version or URL is reported first even
  // for a file that is not an executable.
  if (!m) return m;
  // The same check the launcher makes after downloading it.
  if (auto st = CheckNativeExecutable(exe_path); !st) return Fail(st.error());
  return m;
}

Result<LauncherUpdateManifest> DescribeLauncherBuild(std::string_view build,
                                                     std::string_view version,
                                                     std::string_view file_url,
                                                     std::string_view generated_at) {
  // Measured and hashed in memory, with no signature check: a 3-byte build gives Size 3.
  return Manifest(static_cast<int64_t>(build.size()), Sha256Hex(build), version, file_url,
                  generated_at);
}

}  // namespace common
