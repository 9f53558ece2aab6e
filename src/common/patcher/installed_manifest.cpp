/*
 * Keeps the document of the last installed manifest on disk and reads it back, opening its
 * signature when keys are given and decoding it as a fetched manifest would be.
 */
#include "common/patcher/installed_manifest.h"

#include "common/base/format.h"
#include "common/os/file.h"

namespace common {

Status RecordInstalledManifest(std::string_view path, std::string_view document) {
  // Comparing first means a run that finds the client current writes nothing; a failed read simply
  // falls through to the write.
  if (auto held = os::ReadRegularFile(path); held && *held == document) return {};
  if (auto st = os::WriteFileAtomic(path, document); !st) {
    return Fail(Errorf("no se pudo guardar el manifest instalado: %w", st.error()));
  }
  return {};
}

Result<std::optional<InstalledManifest>> ReadInstalledManifest(std::string_view path,
                                                               std::span<const PublicKey> keys) {
  auto text = os::ReadRegularFile(path);
  if (!text) {
    if (text.error().IsNotFound()) return std::optional<InstalledManifest>();
    return Fail(Errorf("no se pudo leer el manifest instalado: %w", text.error()));
  }
  auto invalid = [](const Error& why) {
    return Fail(Errorf("el manifest instalado no es válido: %w", why));
  };
  InstalledManifest installed;
  // Without keys the signature is not opened and facts stays empty; either way, the manifest is
  // decoded from the whole stored text.
  if (!keys.empty()) {
    auto opened = OpenSignedDocument(*text, keys);
    if (!opened) return invalid(opened.error());
    if (auto st = CheckSignedKind(opened->facts, SignedKind::kPatchManifest); !st) {
      return invalid(st.error());
    }
    installed.facts = opened->facts;
  }
  auto manifest = DecodePatchManifest(*text);
  if (!manifest) return invalid(manifest.error());
  installed.manifest = std::move(*manifest);
  return std::optional<InstalledManifest>(std::move(installed));
}

}  // namespace common
