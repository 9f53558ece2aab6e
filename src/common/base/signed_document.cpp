#include "common/base/signed_document.h"

#include <limits>

#include "common/base/format.h"

namespace common {
namespace {

constexpr std::string_view kKindMember = "signed_kind";
constexpr std::string_view kSequenceMember = "signed_sequence";
constexpr std::string_view kExpiresMember = "signed_expires";
constexpr std::string_view kSignatureMember = "signature";
constexpr std::string_view kSignedMembers[] = {kKindMember, kSequenceMember, kExpiresMember,
                                               kSignatureMember};

// What comes between the body and the signature text, and after it.
constexpr std::string_view kSignatureOpening = ",\n  \"signature\": \"";
constexpr std::string_view kSignatureClosing = "\"\n}";

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

bool Has(const json::Value& object, std::string_view member) {
  return object.find(std::string(member)) != object.end();
}

Error Malformed(std::string_view what) {
  return Errorf("documento firmado mal formado: %s", what);
}

// Why text, which SplitSignedDocument does not take, is refused.
Error UnsplitError(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Errorf("documento firmado mal formado: %w", doc.error());
  if (!doc->is_object()) return Malformed("no es un objeto JSON");
  if (!Has(*doc, kSignatureMember)) return Error(std::string(kNoEmbeddedSignatureMessage));
  return Error(
      "firma embebida mal formada: \"signature\" debe ser el último miembro, escrito como lo "
      "escribe brightfold-tool sign");
}

// The document's members written as the generators write them, without the
// final "\n}": the body of a signed document.
Result<std::string> BodyOf(const json::Value& object) {
  std::string text;
  try {
    text = object.dump(2);
  } catch (const json::Value::exception& e) {
    return Fail(Errorf("el documento no se puede escribir: %s", e.what()));
  }
  text.resize(text.size() - 2);  // an object's dump ends with "\n}"
  return text;
}

}  // namespace

std::string_view SignedKindName(SignedKind kind) {
  return kind == SignedKind::kPatchManifest ? "patch-manifest" : "launcher-update";
}

std::optional<SignedKind> ParseSignedKind(std::string_view name) {
  for (SignedKind kind : {SignedKind::kPatchManifest, SignedKind::kLauncherUpdate}) {
    if (name == SignedKindName(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<SignedParts> SplitSignedDocument(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (!text.ends_with(kSignatureClosing)) return std::nullopt;
  const size_t end = text.size() - kSignatureClosing.size();
  size_t start = end;
  while (start > 0 && IsBase64Character(text[start - 1])) --start;
  const std::string_view before = text.substr(0, start);
  if (!before.ends_with(kSignatureOpening)) return std::nullopt;
  return SignedParts{before.substr(0, before.size() - kSignatureOpening.size()),
                     text.substr(start, end - start)};
}

Result<std::string> SignDocumentAs(const PrivateKey& key, std::string_view document,
                                   const SignedFacts& facts) {
  auto doc = json::Parse(document);
  if (!doc) return Fail(Errorf("el documento no es JSON válido: %w", doc.error()));
  if (!doc->is_object()) return Fail(Error("el documento no es un objeto JSON"));
  for (std::string_view member : kSignedMembers) {
    if (Has(*doc, member)) return Fail(Errorf("el documento ya lleva el miembro %q", member));
  }
  if (facts.sequence < 1) {
    return Fail(Errorf("secuencia inválida: %d (debe ser 1 o más)", facts.sequence));
  }
  (*doc)[std::string(kKindMember)] = std::string(SignedKindName(facts.kind));
  (*doc)[std::string(kSequenceMember)] = facts.sequence;
  (*doc)[std::string(kExpiresMember)] = FormatUtcTime(facts.expires);
  auto body = BodyOf(*doc);
  if (!body) return Fail(body.error());
  auto signature = SignDocument(key, std::string(kSignedDocumentDomain) + *body);
  if (!signature) return Fail(signature.error());
  return *body + std::string(kSignatureOpening) + FormatSignature(*signature) +
         std::string(kSignatureClosing) + "\n";
}

Result<std::string> RemoveSignedMembers(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(Errorf("el documento no es JSON válido: %w", doc.error()));
  if (!doc->is_object()) return Fail(Error("el documento no es un objeto JSON"));
  for (std::string_view member : kSignedMembers) doc->erase(std::string(member));
  try {
    return doc->dump(2) + "\n";
  } catch (const json::Value::exception& e) {
    return Fail(Errorf("el documento no se puede escribir: %s", e.what()));
  }
}

Result<SignedFacts> DecodeSignedFacts(const json::Value& document) {
  if (!document.is_object()) return Fail(Malformed("no es un objeto JSON"));
  SignedFacts facts;
  auto kind = document.find(std::string(kKindMember));
  std::optional<SignedKind> parsed_kind;
  if (kind != document.end() && kind->is_string()) {
    parsed_kind = ParseSignedKind(kind->get_ref<const std::string&>());
  }
  if (!parsed_kind) {
    return Fail(Malformed("signed_kind debe ser \"patch-manifest\" o \"launcher-update\""));
  }
  facts.kind = *parsed_kind;

  auto sequence = document.find(std::string(kSequenceMember));
  bool sequence_ok = false;
  if (sequence != document.end() && sequence->is_number_unsigned()) {
    const uint64_t n = sequence->get<uint64_t>();
    sequence_ok = n >= 1 && n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    facts.sequence = static_cast<int64_t>(n);
  }
  if (!sequence_ok) return Fail(Malformed("signed_sequence debe ser un entero de 1 o más"));

  auto expires = document.find(std::string(kExpiresMember));
  std::optional<UtcTime> parsed_expires;
  if (expires != document.end() && expires->is_string()) {
    parsed_expires = ParseUtcTime(expires->get_ref<const std::string&>());
  }
  if (!parsed_expires) {
    return Fail(Malformed("signed_expires debe ser una fecha AAAA-MM-DDTHH:MM:SSZ"));
  }
  facts.expires = *parsed_expires;
  return facts;
}

Result<SignedFacts> OpenSignedDocument(std::string_view text, const PublicKey& key) {
  auto parts = SplitSignedDocument(text);
  if (!parts) return Fail(UnsplitError(text));
  auto signature = ParseSignature(parts->signature);
  if (!signature) return Fail(signature.error());
  if (!VerifyDocument(key, std::string(kSignedDocumentDomain) + std::string(parts->body),
                      *signature)) {
    return Fail(Error("firma inválida: el documento no está firmado por la clave configurada"));
  }
  // The body closed is the document without its signature; when it is an
  // object with members, the whole text is that object with the signature
  // added, so what the document's decoders read is what was signed.
  auto body = json::Parse(std::string(parts->body) + "\n}");
  if (!body) return Fail(Errorf("documento firmado mal formado: %w", body.error()));
  if (!body->is_object()) return Fail(Malformed("no es un objeto JSON"));
  if (Has(*body, kSignatureMember)) {
    return Fail(Error("firma embebida mal formada: el documento lleva más de un \"signature\""));
  }
  return DecodeSignedFacts(*body);
}

Status CheckSignedKind(const SignedFacts& facts, SignedKind expected) {
  if (facts.kind == expected) return {};
  return Fail(Errorf("el documento firmado es un %s, no un %s", SignedKindName(facts.kind),
                     SignedKindName(expected)));
}

Status CheckSignedSequence(const SignedFacts& facts, int64_t highest) {
  if (facts.sequence >= highest) return {};
  return Fail(Errorf(
      "secuencia %d anterior a la ya aceptada %d (posible reproducción de un documento antiguo)",
      facts.sequence, highest));
}

Status CheckSignedExpiry(const SignedFacts& facts, UtcTime now) {
  if (now < facts.expires) return {};
  return Fail(Errorf("el documento firmado caducó el %s", FormatUtcTime(facts.expires)));
}

}  // namespace common
