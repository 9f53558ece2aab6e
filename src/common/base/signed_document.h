#pragma once
// Signed documents: a JSON object that carries its own signatures, so that a
// document is never published without them or beside another's. The signer
// keeps the document's own members and adds three that say what the
// document is, then, as the very last member, the signature:
//
//   {
//     "schema": 1,
//     ...
//     "signed_kind": "patch-manifest",
//     "signed_sequence": 20260207120000,
//     "signed_expires": "2026-03-09T12:00:00Z",
//     "signature": "<base64 of r || s: 88 characters>"
//   }
//
// The signature (signature.h) covers kSignedDocumentDomain followed by the
// body: every byte of the file before the comma that opens the "signature"
// member. The file ends with exactly
//   ,\n  "signature": "<base64>"\n}
// and an optional "\n"; a reader looks for the signature there and nowhere
// else. A reader that checks no signatures decodes the file as the plain
// document it is: the added members are keys its decoders ignore.
//
// Signed by several keys (while a realm moves from one key to the next), the
// document carries the further signatures in one more member, written
// exactly so, just before "signature":
//
//     "signed_expires": "2026-03-09T12:00:00Z",
//     "signatures": [
//       {"key": "<public key text>", "signature": "<base64>"}
//     ],
//     "signature": "<base64>"
//
// Each further signature names its key and covers the domain and the body
// before "signatures" (the body the document would have signed by that key
// alone); the last one, by the first key, covers everything before it, the
// further signatures included, as in a document signed by one key. So a
// reader of the earlier builds, which knows only the last signature, takes
// the document when it holds the first key.
//
// signed_kind binds the signatures to one kind of document, so that a
// document of one kind is never taken for the other. signed_sequence orders
// the documents of one kind: a reader that remembers the highest it accepted
// refuses a lower one (an old document served again). signed_expires bounds
// how long a signed document can be served at all.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/base/signature.h"
#include "common/base/utc_time.h"

namespace common {

// Put before the body in what is signed: a signature of these documents is
// never a valid signature of any other bytes the same key signs, such as a
// document of the earlier detached form.
inline constexpr std::string_view kSignedDocumentDomain = "brightfold signed document v2\n";

enum class SignedKind { kPatchManifest, kLauncherUpdate };

// "patch-manifest", "launcher-update".
std::string_view SignedKindName(SignedKind kind);
std::optional<SignedKind> ParseSignedKind(std::string_view name);

// What the signed members say.
struct SignedFacts {
  SignedKind kind = SignedKind::kPatchManifest;
  int64_t sequence = 0;  // 1 or more
  UtcTime expires{};

  bool operator==(const SignedFacts&) const = default;
};

// The refusal of a document without an embedded signature, as every document
// signed before the signature moved inside it.
inline constexpr std::string_view kNoEmbeddedSignatureMessage =
    "no lleva firma embebida; el formato de firma anterior ya no se acepta: vuelve a firmarlo con "
    "brightfold-tool sign";

// The body and the signature text of a file in the signed form, or nullopt
// when the file does not end with the signature member written as above.
// Looks at the form only; nothing is checked.
struct SignedParts {
  std::string_view body;
  std::string_view signature;
};
std::optional<SignedParts> SplitSignedDocument(std::string_view text);

// document (one JSON object holding none of the signed members) with facts
// and key's signature added. The document's members are written again in
// their order, indented by two spaces (the generators' own form), with the
// same values. Errors: "el documento no es JSON válido: %w", "el documento no
// es un objeto JSON", "el documento ya lleva el miembro %q", "secuencia
// inválida: %d (debe ser 1 o más)", and the platform's signing error.
Result<std::string> SignDocumentAs(const PrivateKey& key, std::string_view document,
                                   const SignedFacts& facts);

// The same signed by every key of keys (one or more): with one, exactly the
// form above; with more, the last signature is by keys[0] and the others
// follow in "signatures" in their order. Also "se necesita al menos una
// clave" and "la clave %s firma más de una vez" (its public key text).
Result<std::string> SignDocumentAs(std::span<const PrivateKey> keys, std::string_view document,
                                   const SignedFacts& facts);

// A signed (or plain) document without the signed members (the signatures
// too), written in the form SignDocumentAs writes, ready to be signed again.
// Nothing is checked but that it is a JSON object.
Result<std::string> RemoveSignedMembers(std::string_view text);

// The signed members of a decoded document, unchecked by any key (for a tool
// that shows a file). Errors: "documento firmado mal formado: ..." naming the
// member that is missing or of the wrong form.
Result<SignedFacts> DecodeSignedFacts(const json::Value& document);

// What a reader that holds some keys finds in a document it opened: the
// signed members, and which of its keys signed it (one or more, each once).
struct OpenedDocument {
  SignedFacts facts;
  std::vector<PublicKey> signers;
};

// Checks text's form and its signatures by keys (the reader's), then decodes
// the signed members. A signature by a key the reader does not hold is
// passed over; one by a key it holds must verify for that key to count.
// Errors, in the order checked:
//  - kNoEmbeddedSignatureMessage: a JSON object without a "signature" member;
//  - "firma embebida mal formada: ..." (a "signature" member that is not the
//    last one, written otherwise, or not the only one; a "signatures" member
//    not written as above or naming a key twice), "documento firmado mal
//    formado: %w" for a text that is not a JSON object, and ParseSignature's
//    error for a last signature text that is not one;
//  - "firma inválida: el documento no está firmado por la clave configurada"
//    (no signature by any of keys, or any byte of what they cover changed);
//  - DecodeSignedFacts's errors.
Result<OpenedDocument> OpenSignedDocument(std::string_view text, std::span<const PublicKey> keys);

// The same for a reader that holds key alone.
Result<SignedFacts> OpenSignedDocument(std::string_view text, const PublicKey& key);

// The reader's rules for an opened document, each on its own:
// "el documento firmado es un %s, no un %s" (its kind, the one expected);
Status CheckSignedKind(const SignedFacts& facts, SignedKind expected);
// "secuencia %d anterior a la ya aceptada %d (posible reproducción de un
// documento antiguo)" when the sequence is below highest (an equal one is the
// same document fetched again);
Status CheckSignedSequence(const SignedFacts& facts, int64_t highest);
// Whether e, or an error it wraps, is that refusal: an older document served
// again, by a cache that kept it or on purpose, told apart from every other
// refusal by its code rather than its text.
bool IsOlderSignedSequence(const Error& e);
// "el documento firmado caducó el %s" from the moment of expiry on.
Status CheckSignedExpiry(const SignedFacts& facts, UtcTime now);

}  // namespace common
