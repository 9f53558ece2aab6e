#pragma once
// A site folder: everything the stand-in CMS serves, read from disk on
// demand so an operator's edits are seen by the next request.
//
//   site.json      optional settings (patch version, launcher version,
//                  files generated at start, the key that signs the
//                  generated manifests and how)
//   payload.json   the launcher payload
//   access.json    the access document (optional: else derived from the
//                  payload's "access")
//   client/        the client patch: files and, generated from them, the
//                  patch manifest
//   launcher/      a launcher executable for self-update and, generated from
//                  it, the launcher update manifest
//   pages/         static pages (news.html, events.html, ...)

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/base/signed_document.h"
#include "common/base/utc_time.h"

namespace cms {

struct GeneratedFile {
  std::string path;  // relative to the site folder, "/" separators
  int64_t size = 0;
  int64_t seed = 0;
};

struct SiteSettings {
  std::string patch_version = "1.0.0";
  std::string launcher_version;  // empty: no launcher update is published
  std::vector<GeneratedFile> generate;
  // A private key file (brightfold-tool key generate), relative to the site
  // folder. Set: each generated manifest is served as a signed document of
  // its kind. A stand-in convenience: a real CMS host never holds the key.
  std::string signing_key;
  // How long a signed manifest is valid (1 to 3650 days); the server signs
  // it again once half of that has passed.
  int64_t signed_valid_days = 7;
  // The sequence every signed manifest carries (tests, and a rollback by
  // hand). Absent: the signing time as YYYYMMDDHHMMSS (UTC), and one more
  // than the last when that is not higher, so each new signing of a
  // document raises it, across restarts too while the clock goes forward.
  std::optional<int64_t> signed_sequence;
};

// One kind of manifest as last signed, and what it was signed from.
struct SignedCopy {
  std::string plain;     // the generated document
  std::string settings;  // the key and settings it was signed with
  common::UtcTime signed_at{};
  int64_t sequence = 0;
  std::string text;  // as served
};

class Site {
 public:
  explicit Site(std::string root);

  const std::string& root() const { return root_; }
  // Reads site.json (defaults when missing) and writes the generated files
  // whose size differs from what is on disk.
  common::Status Prepare();

  // The payload as served: payload.json, with the patch and launcher-update
  // facts filled in from the published files where the file leaves them out.
  common::Result<std::string> Payload();
  // access.json, or {"ok": true, "access": <payload's access>}.
  common::Result<std::string> AccessDocument();
  // The patch manifest of client/, regenerated when a file there changed,
  // signed when site.json names a key.
  common::Result<std::string> PatchManifest();
  // The launcher update manifest, or an error when none is published; signed
  // when site.json names a key.
  common::Result<std::string> LauncherManifest(const std::string& file_url);
  // The launcher executable's file name in launcher/ (empty when none).
  std::string LauncherFileName() const;

  std::string ClientFolder() const;
  std::string LauncherFolder() const;
  std::string PagesFolder() const;

 private:
  common::Result<SiteSettings> ReadSettings() const;
  // plain as served under settings: itself, or signed as kind into copy
  // (kept while the document, the key and the settings stay the same and
  // half its validity has not passed). Called with mu_ held.
  common::Result<std::string> Served(const std::string& plain, common::SignedKind kind,
                                     const SiteSettings& settings, SignedCopy& copy) const;
  // A cheap fingerprint of client/: every file's path, size and time.
  std::string ClientFingerprint() const;

  std::string root_;
  std::mutex mu_;
  std::string manifest_fingerprint_;
  std::string manifest_;
  std::string launcher_fingerprint_;
  std::string launcher_manifest_;
  SignedCopy signed_manifest_;
  SignedCopy signed_launcher_manifest_;
};

// Deterministic pseudo-random content: the same seed and size always give
// the same bytes.
std::string GeneratedContent(int64_t seed, int64_t size);

}  // namespace cms
