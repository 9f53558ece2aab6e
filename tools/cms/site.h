#pragma once
// A site folder: everything the stand-in CMS serves, read from disk on
// demand so an operator's edits are seen by the next request.
//
//   site.json      optional settings (patch version, launcher version,
//                  files generated at start, the key that signs the
//                  generated manifests)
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
#include "common/base/json.h"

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
  // folder. Set: each generated manifest is served with DOCUMENT.sig beside
  // it. A stand-in convenience: a real CMS host never holds the key.
  std::string signing_key;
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
  // The patch manifest of client/, regenerated when a file there changed.
  common::Result<std::string> PatchManifest();
  // The launcher update manifest, or an error when none is published.
  common::Result<std::string> LauncherManifest(const std::string& file_url);
  // The signature text (DOCUMENT.sig) of a document as served, or an error
  // that IsNotFound() when the site signs nothing.
  common::Result<std::string> Signature(const common::Result<std::string>& document) const;
  // The launcher executable's file name in launcher/ (empty when none).
  std::string LauncherFileName() const;

  std::string ClientFolder() const;
  std::string LauncherFolder() const;
  std::string PagesFolder() const;

 private:
  common::Result<SiteSettings> ReadSettings() const;
  // A cheap fingerprint of client/: every file's path, size and time.
  std::string ClientFingerprint() const;

  std::string root_;
  std::mutex mu_;
  std::string manifest_fingerprint_;
  std::string manifest_;
  std::string launcher_fingerprint_;
  std::string launcher_manifest_;
};

// Deterministic pseudo-random content: the same seed and size always give
// the same bytes.
std::string GeneratedContent(int64_t seed, int64_t size);

}  // namespace cms
