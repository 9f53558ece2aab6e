#pragma once
// Signed documents: a JSON object that carries its own signature, so that a
// document is never published without its signature or beside another's.
// The signer keeps the document's own members and adds three that say what
// the document is, then, as the very last member, the signature:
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
// document it is: the four added members are keys its decoders ignore.
//
// signed_kind binds the signature to one kind of document, so that a
// document of one kind is never taken for the other. signed_sequence orders
// the documents of one kind signed by one key: a reader that remembers the
// highest it accepted refuses a lower one (an old document served again).
// signed_expires bounds how long a signed document can be served at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json.h"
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

// document (one JSON object holding none of the four signed members) with
// facts and key's signature added. The document's members are written again
// in their order, indented by two spaces (the generators' own form), with the
// same values. Errors: "el documento no es JSON válido: %w", "el documento no
// es un objeto JSON", "el documento ya lleva el miembro %q", "secuencia
// inválida: %d (debe ser 1 o más)", and the platform's signing error.
Result<std::string> SignDocumentAs(const PrivateKey& key, std::string_view document,
                                   const SignedFacts& facts);

// A signed (or plain) document without the four signed members, written in
// the form SignDocumentAs writes, ready to be signed again. Nothing is
// checked but that it is a JSON object.
Result<std::string> RemoveSignedMembers(std::string_view text);

// The signed members of a decoded document, unchecked by any key (for a tool
// that shows a file). Errors: "documento firmado mal formado: ..." naming the
// member that is missing or of the wrong form.
Result<SignedFacts> DecodeSignedFacts(const json::Value& document);

// Checks text's form and key's signature over it, then decodes the signed
// members. Errors, in the order checked:
//  - kNoEmbeddedSignatureMessage: a JSON object without a "signature" member;
//  - "firma embebida mal formada: ..." (a "signature" member that is not the
//    last one, written otherwise, or not the only one), "documento firmado
//    mal formado: %w" for a text that is not a JSON object, and
//    ParseSignature's error for a signature text that is not one;
//  - "firma inválida: el documento no está firmado por la clave configurada"
//    (another key, or any byte of the body changed);
//  - DecodeSignedFacts's errors.
Result<SignedFacts> OpenSignedDocument(std::string_view text, const PublicKey& key);

// The reader's rules for an opened document, each on its own:
// "el documento firmado es un %s, no un %s" (its kind, the one expected);
Status CheckSignedKind(const SignedFacts& facts, SignedKind expected);
// "secuencia %d anterior a la ya aceptada %d (posible reproducción de un
// documento antiguo)" when the sequence is below highest (an equal one is the
// same document fetched again);
Status CheckSignedSequence(const SignedFacts& facts, int64_t highest);
// "el documento firmado caducó el %s" from the moment of expiry on.
Status CheckSignedExpiry(const SignedFacts& facts, UtcTime now);

}  // namespace common
