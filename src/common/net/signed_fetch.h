#pragma once
// Detached signatures over HTTP: a document at an address is signed by the
// file at the same address plus ".sig" (before any query), holding the
// signature of the document's exact bytes as served.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/signature.h"
#include "common/net/http.h"

namespace common::http {

// The most of a signature file that is read; a signature is 88 characters.
inline constexpr size_t kSignatureBodyLimit = 1024;

// url with ".sig" added to its path: "https://h/m.json?v=2" gives
// "https://h/m.json.sig?v=2". A fragment is dropped (it is never sent).
std::string SignatureURL(std::string_view url);

// Fetches the signature of document, which was fetched with request, and
// checks it against key. Errors, each a reason to refuse the document:
// "firma no disponible: ... HTTP %d" (missing), the client's own error
// wrapped in "firma no disponible: %w", a malformed or truncated signature
// text, and "firma inválida: el documento no está firmado por la clave
// configurada" (another key, or a document changed after signing).
Status CheckDocumentSignature(Client& client, const Request& request, std::string_view document,
                              const PublicKey& key);

// The same check for a signature text already at hand (a ".sig" file): the
// malformed and the "firma inválida" errors above.
Status CheckSignatureText(std::string_view signature_text, std::string_view document,
                          const PublicKey& key);

}  // namespace common::http
