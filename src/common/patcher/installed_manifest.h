#pragma once
// The manifest the launcher last installed: the document exactly as it was
// served (a signed one with its signatures, so that it can be checked again
// without the server), kept beside the launcher in BrightfoldInstalled.json
// (InstallLayout::InstalledManifest). A run writes it once the client matches
// the manifest it fetched; a run that cannot have the server's manifest (the
// CMS unreachable, an older signed manifest served again) checks the client
// against it instead.

#include <optional>
#include <span>
#include <string_view>

#include "common/base/error.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/patcher/manifest.h"

namespace common {

// Writes document at path through WriteFileAtomic, unless path already holds
// exactly it (a run that finds the client current rewrites nothing). Errors:
// "no se pudo guardar el manifest instalado: %w".
Status RecordInstalledManifest(std::string_view path, std::string_view document);

struct InstalledManifest {
  PatchManifest manifest;
  // With keys: the signed members of the document.
  std::optional<SignedFacts> facts;
};

// The manifest recorded at path, nullopt when none is (a launcher that never
// completed a run). Decoded and validated as a fetched manifest is; with keys
// (the configured ones, none for a realm that does not sign) it must also open
// as a signed patch manifest by one of them. Its sequence and expiry are not
// judged here: what bounds play is the last accepted document's
// (signed_state.h). Errors: "no se pudo leer el manifest instalado: %w", and
// "el manifest instalado no es válido: %w" with OpenSignedDocument's,
// CheckSignedKind's or DecodePatchManifest's error.
Result<std::optional<InstalledManifest>> ReadInstalledManifest(std::string_view path,
                                                               std::span<const PublicKey> keys);

}  // namespace common
