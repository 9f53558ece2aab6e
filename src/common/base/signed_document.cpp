#include "common/base/signed_document.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

#include "common/base/format.h"
#include "common/base/json.h"

namespace common {
namespace {

constexpr std::string_view kKindMember = "signed_kind";
constexpr std::string_view kSequenceMember = "signed_sequence";
constexpr std::string_view kExpiresMember = "signed_expires";
constexpr std::string_view kFurtherMember = "signatures";
constexpr std::string_view kSignatureMember = "signature";
constexpr std::string_view kSignedMembers[] = {kKindMember, kSequenceMember, kExpiresMember,
                                               kFurtherMember, kSignatureMember};

// What comes between the body and the signature text, and after it.
constexpr std::string_view kSignatureOpening = ",\n  \"signature\": \"";
constexpr std::string_view kSignatureClosing = "\"\n}";

// The code of CheckSignedSequence's refusal, in a category of its own so that
// no system error a reader wraps (reading its record) can carry it.
class OlderSequenceCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "signed document"; }
  std::string message(int) const override { return "older sequence"; }
};

std::error_code OlderSequenceCode() {
  static const OlderSequenceCategory category;
  return std::error_code(1, category);
}

constexpr std::string_view kNotSignedByTheKey =
    "firma inválida: el documento no está firmado por la clave configurada";

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// label followed by base64 characters alone: a text that JSON writes as it
// is, without escapes.
bool IsLabelledBase64(std::string_view text, std::string_view label) {
  if (!text.starts_with(label)) return false;
  text.remove_prefix(label.size());
  return !text.empty() && std::all_of(text.begin(), text.end(), IsBase64Character);
}

// A further signature: its key's public text and its own text.
struct NamedSignature {
  std::string key;
  std::string signature;
};

// The "signatures" member as the signer writes it, from the comma that opens
// it; the texts are labelled base64, written as they are.
std::string FurtherSignaturesMember(const std::vector<NamedSignature>& list) {
  std::string out = ",\n  \"signatures\": [\n";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ",\n";
    out += "    {\"key\": \"" + list[i].key + "\", \"signature\": \"" + list[i].signature + "\"}";
  }
  return out + "\n  ]";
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

// document with the signed members of facts added: the text every
// signature of it covers (the further ones exactly, the last one followed by
// the further ones).
Result<std::string> SignedBody(std::string_view document, const SignedFacts& facts) {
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
  return BodyOf(*doc);
}

// The further signatures of body, whose closed form (closed) holds a
// "signatures" member, and the part of body they cover. Refused unless the
// member is written as FurtherSignaturesMember writes it, at the very end of
// body and nowhere else, naming each key once: so nothing but signatures lies
// outside what a further signature covers.
struct FurtherSignatures {
  std::string_view covered;
  std::vector<NamedSignature> list;
};

Result<FurtherSignatures> SplitFurtherSignatures(std::string_view body, const json::Value& closed) {
  const Error malformed(
      "firma embebida mal formada: \"signatures\" debe ir justo antes de \"signature\", escrito "
      "como lo escribe brightfold-tool sign");
  const json::Value& member = *closed.find(std::string(kFurtherMember));
  if (!member.is_array() || member.empty()) return Fail(malformed);
  FurtherSignatures out;
  std::set<std::string> named;
  for (const json::Value& entry : member) {
    if (!entry.is_object() || entry.size() != 2) return Fail(malformed);
    auto key = entry.find("key");
    auto signature = entry.find("signature");
    if (key == entry.end() || signature == entry.end() || !key->is_string() ||
        !signature->is_string()) {
      return Fail(malformed);
    }
    NamedSignature one{key->get<std::string>(), signature->get<std::string>()};
    if (!IsLabelledBase64(one.key, kPublicKeyLabel) || !IsLabelledBase64(one.signature, "")) {
      return Fail(malformed);
    }
    if (!named.insert(one.key).second) {
      return Fail(Errorf("firma embebida mal formada: la clave %s firma más de una vez", one.key));
    }
    out.list.push_back(std::move(one));
  }
  const std::string written = FurtherSignaturesMember(out.list);
  if (!body.ends_with(written)) return Fail(malformed);
  out.covered = body.substr(0, body.size() - written.size());
  auto covered = json::Parse(std::string(out.covered) + "\n}");
  if (!covered || !covered->is_object() || Has(*covered, kFurtherMember)) return Fail(malformed);
  return out;
}

bool HasSigner(const OpenedDocument& opened, const PublicKey& key) {
  return std::find(opened.signers.begin(), opened.signers.end(), key) != opened.signers.end();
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
  return SignDocumentAs(std::span(&key, 1), document, facts);
}

Result<std::string> SignDocumentAs(std::span<const PrivateKey> keys, std::string_view document,
                                   const SignedFacts& facts) {
  if (keys.empty()) return Fail(Error("se necesita al menos una clave"));
  for (size_t i = 1; i < keys.size(); ++i) {
    const PublicKey key = PublicKeyOf(keys[i]);
    for (size_t j = 0; j < i; ++j) {
      if (PublicKeyOf(keys[j]) == key) {
        return Fail(Errorf("la clave %s firma más de una vez", FormatPublicKey(key)));
      }
    }
  }
  auto body = SignedBody(document, facts);
  if (!body) return Fail(body.error());
  std::vector<NamedSignature> further;
  for (const PrivateKey& key : keys.subspan(1)) {
    auto signature = SignDocument(key, std::string(kSignedDocumentDomain) + *body);
    if (!signature) return Fail(signature.error());
    further.push_back({FormatPublicKey(PublicKeyOf(key)), FormatSignature(*signature)});
  }
  std::string text = std::move(*body);
  if (!further.empty()) text += FurtherSignaturesMember(further);
  auto signature = SignDocument(keys[0], std::string(kSignedDocumentDomain) + text);
  if (!signature) return Fail(signature.error());
  return text + std::string(kSignatureOpening) + FormatSignature(*signature) +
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

Result<OpenedDocument> OpenSignedDocument(std::string_view text, std::span<const PublicKey> keys) {
  auto parts = SplitSignedDocument(text);
  if (!parts) return Fail(UnsplitError(text));
  auto signature = ParseSignature(parts->signature);
  if (!signature) return Fail(signature.error());
  OpenedDocument opened;
  const std::string whole_body = std::string(kSignedDocumentDomain) + std::string(parts->body);
  for (const PublicKey& key : keys) {
    if (!HasSigner(opened, key) && VerifyDocument(key, whole_body, *signature)) {
      opened.signers.push_back(key);
    }
  }
  // The body closed is the document without its signature; when it is an
  // object with members, the whole text is that object with the signature
  // added, so what the document's decoders read is what was signed.
  auto body = json::Parse(std::string(parts->body) + "\n}");
  if (body && body->is_object() && Has(*body, kFurtherMember)) {
    auto further = SplitFurtherSignatures(parts->body, *body);
    if (!further) return Fail(further.error());
    const std::string covered = std::string(kSignedDocumentDomain) + std::string(further->covered);
    std::vector<std::string> held;
    for (const PublicKey& key : keys) held.push_back(FormatPublicKey(key));
    // Only a key the reader holds is verified, each at most once (the names
    // are distinct): a list of any length costs no more than the keys held.
    for (const NamedSignature& named : further->list) {
      for (size_t i = 0; i < keys.size(); ++i) {
        if (named.key != held[i] || HasSigner(opened, keys[i])) continue;
        auto one = ParseSignature(named.signature);
        if (one && VerifyDocument(keys[i], covered, *one)) opened.signers.push_back(keys[i]);
      }
    }
  }
  if (opened.signers.empty()) return Fail(Error(std::string(kNotSignedByTheKey)));
  if (!body) return Fail(Errorf("documento firmado mal formado: %w", body.error()));
  if (!body->is_object()) return Fail(Malformed("no es un objeto JSON"));
  if (Has(*body, kSignatureMember)) {
    return Fail(Error("firma embebida mal formada: el documento lleva más de un \"signature\""));
  }
  auto facts = DecodeSignedFacts(*body);
  if (!facts) return Fail(facts.error());
  opened.facts = *facts;
  return opened;
}

Result<SignedFacts> OpenSignedDocument(std::string_view text, const PublicKey& key) {
  auto opened = OpenSignedDocument(text, std::span(&key, 1));
  if (!opened) return Fail(opened.error());
  return opened->facts;
}

Status CheckSignedKind(const SignedFacts& facts, SignedKind expected) {
  if (facts.kind == expected) return {};
  return Fail(Errorf("el documento firmado es un %s, no un %s", SignedKindName(facts.kind),
                     SignedKindName(expected)));
}

Status CheckSignedSequence(const SignedFacts& facts, int64_t highest) {
  if (facts.sequence >= highest) return {};
  return Fail(Error(Sprintf("secuencia %d anterior a la ya aceptada %d (posible reproducción de "
                            "un documento antiguo)",
                            facts.sequence, highest),
                    nullptr, OlderSequenceCode()));
}

bool IsOlderSignedSequence(const Error& e) {
  for (const Error* at = &e; at != nullptr; at = at->cause()) {
    if (at->code() == OlderSequenceCode()) return true;
  }
  return false;
}

Status CheckSignedExpiry(const SignedFacts& facts, UtcTime now) {
  if (now < facts.expires) return {};
  return Fail(Errorf("el documento firmado caducó el %s", FormatUtcTime(facts.expires)));
}

}  // namespace common
