// Signed documents: the form a signer writes and a reader takes, what the
// signature covers, the refusals of every other form, the reader's rules,
// and documents signed on either platform.

#include "common/base/signed_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "support/contains.h"

namespace common {
namespace {

using namespace std::chrono_literals;
using testing_support::Contains;

// Pretty-printed with two-space indent and ending "\n}\n". Dropping those last 3 characters leaves
// the body the signer extends with ",\n  ...".
constexpr std::string_view kDocument =
    "{\n  \"schema\": 1,\n  \"version\": \"2026.12.2\",\n  \"files\": []\n}\n";

// value() throws when ParseUtcTime returns nullopt, so a mistyped test time fails at once.
UtcTime At(std::string_view text) { return ParseUtcTime(text).value(); }

// Generated on first call and then shared, so every test in a run signs with the same key.
const PrivateKey& Key() {
  static const PrivateKey key = GeneratePrivateKey().value();
  return key;
}

// The sequence has the digit layout that UtcTimeNumber produces.
const SignedFacts kFacts{SignedKind::kPatchManifest, 20260207120000, At("2026-03-09T12:00:00Z")};

// body closed by a signature member over it, written by hand: the form that
// documents in the field carry, whatever the signer's code becomes.
std::string WithSignature(const PrivateKey& key, const std::string& body) {
  // The signed bytes are the domain prefix followed by the body, which is exactly what precedes
  // the signature member. The member and the closing brace are then appended.
  auto signature = SignDocument(key, std::string(kSignedDocumentDomain) + body);
  return body + ",\n  \"signature\": \"" + FormatSignature(signature.value()) + "\"\n}\n";
}

TEST(UtcTimeTest, ReadsAndWritesOnlyTheOneForm) {
  EXPECT_EQ(FormatUtcTime(At("2026-03-09T12:00:00Z")), "2026-03-09T12:00:00Z");
  // One day plus one second after the epoch is 86401 seconds.
  EXPECT_EQ(At("1970-01-02T00:00:01Z").time_since_epoch(), 86401s);
  // Crossing a leap day into the next month adds exactly one second.
  EXPECT_EQ(At("2024-02-29T23:59:59Z") + 1s, At("2024-03-01T00:00:00Z"));
  // Packs the fields into digits: four for the year and two each for month, day, hour, minute and
  // second.
  EXPECT_EQ(UtcTimeNumber(At("2026-02-07T09:05:03Z")), 20260207090503);
  // Refused: date only, missing Z, lowercase t or z, an offset, fractional seconds, a space
  // separator, a nonexistent leap day, months 13 and 0, hour 24, minute or second 60, a sign in
  // the year, and leading space.
  for (const char* bad : {"", "2026-03-09", "2026-03-09T12:00:00", "2026-03-09t12:00:00Z",
                          "2026-03-09T12:00:00z", "2026-03-09T12:00:00+00:00",
                          "2026-03-09T12:00:00.5Z", "2026-03-09 12:00:00Z", "2026-02-29T00:00:00Z",
                          "2026-13-01T00:00:00Z", "2026-00-10T00:00:00Z", "2026-03-09T24:00:00Z",
                          "2026-03-09T12:60:00Z", "2026-03-09T12:00:60Z", "+026-03-09T12:00:00Z",
                          " 2026-03-09T12:00:00Z"}) {
    EXPECT_EQ(ParseUtcTime(bad), std::nullopt) << bad;
  }
}

// The signer keeps the document's members and values, adds the three signed
// members and ends with the signature; a plain decoder reads the same
// document, and the reader gets the facts back.
TEST(SignedDocumentTest, SignedFormKeepsTheDocumentAndOpensWithItsFacts) {
  auto signed_text = SignDocumentAs(Key(), kDocument, kFacts);
  ASSERT_TRUE(signed_text) << signed_text.error().message();
  // The document without its final "\n}\n", then the three signed members in a fixed order, each
  // on its own indented line, then the opening of the signature value.
  const std::string expected_start =
      std::string(kDocument.substr(0, kDocument.size() - 3)) +
      ",\n  \"signed_kind\": \"patch-manifest\",\n  \"signed_sequence\": 20260207120000,\n"
      "  \"signed_expires\": \"2026-03-09T12:00:00Z\",\n  \"signature\": \"";
  EXPECT_TRUE(signed_text->starts_with(expected_start)) << *signed_text;
  EXPECT_TRUE(signed_text->ends_with("\"\n}\n")) << *signed_text;

  auto plain = json::Parse(kDocument).value();
  auto read = json::Parse(*signed_text);
  ASSERT_TRUE(read) << read.error().message();
  // Every original member keeps its value, so readers that ignore signing still see the same
  // document.
  for (const auto& [member, value] : plain.items()) EXPECT_EQ((*read)[member], value) << member;
  // Four added members: signed_kind, signed_sequence, signed_expires and signature.
  EXPECT_EQ(read->size(), plain.size() + 4);

  auto facts = OpenSignedDocument(*signed_text, PublicKeyOf(Key()));
  ASSERT_TRUE(facts) << facts.error().message();
  EXPECT_EQ(*facts, kFacts);
  // Removal gives back the original bytes exactly, not just an equivalent JSON object.
  auto unsigned_again = RemoveSignedMembers(*signed_text);
  ASSERT_TRUE(unsigned_again);
  EXPECT_EQ(*unsigned_again, kDocument);
  // Without its final line end the file is the same document.
  signed_text->pop_back();
  EXPECT_TRUE(OpenSignedDocument(*signed_text, PublicKeyOf(Key())));
}

// Every byte counts: the body, the three members, the signature, the end.
TEST(SignedDocumentTest, NoChangedByteAnywhereIsAccepted) {
  const std::string signed_text = SignDocumentAs(Key(), kDocument, kFacts).value();
  const PublicKey key = PublicKeyOf(Key());
  // Each byte becomes 'A', or 'B' where it already was 'A', so every position differs from the
  // original in turn.
  for (size_t i = 0; i < signed_text.size(); ++i) {
    std::string changed = signed_text;
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(OpenSignedDocument(changed, key)) << "byte " << i << " of\n" << changed;
  }
}

TEST(SignedDocumentTest, EveryOtherFormIsRefusedWithItsReason) {
  const PublicKey key = PublicKeyOf(Key());
  const std::string good = SignDocumentAs(Key(), kDocument, kFacts).value();
  // rfind finds the final signature member, which opens with this exact comma, newline and indent.
  const size_t opening = good.rfind(",\n  \"signature\": \"");
  const std::string body = good.substr(0, opening);
  // Skips the 4 characters of ",\n  ". The 103 are 14 for the key and its opening quote, 88 for
  // the base64 and 1 for the closing quote.
  const std::string member = good.substr(opening + 4, 103);  // "signature": "..."
  const std::string signature = member.substr(14, 88);
  // Signed members written by hand with sequence 5, so the cases below can swap one value at a
  // time.
  const std::string members = ",\n  \"signed_kind\": \"patch-manifest\",\n  \"signed_sequence\": "
                              "5,\n  \"signed_expires\": \"2026-03-09T12:00:00Z\"";
  const std::string document_body(kDocument.substr(0, kDocument.size() - 3));
  const std::string invalid =
      "firma inválida: el documento no está firmado por la clave configurada";
  const std::string not_last = "firma embebida mal formada: \"signature\" debe ser el último";
  // Where two signature members appear, the first check to fail decides the message. A second copy
  // appended by hand does not cover a body that now holds the first, so it is invalid. A genuine
  // last signature over a body that holds another signature member is refused for carrying more
  // than one. Text after the closing brace is refused as not last, but a whole second document
  // gives a JSON error.
  const struct {
    const char* name;
    std::string text;
    std::string error_start;
  } cases[] = {
      {"the plain document (the detached form)", std::string(kDocument),
       std::string(kNoEmbeddedSignatureMessage)},
      {"not JSON", "<html>502</html>", "documento firmado mal formado: json: "},
      {"a JSON array", "[1]", "documento firmado mal formado: no es un objeto JSON"},
      {"signature first", "{\n  " + member + "," + body.substr(1) + "\n}\n", not_last},
      {"signature in the compact form",
       body + ",\"signature\":\"" + signature + "\"}\n", not_last},
      {"text after the document", good + " ", not_last},
      {"a second document after it", good + "{}", "documento firmado mal formado: json: "},
      {"signature added twice", good.substr(0, good.size() - 3) + ",\n  " + member + "\n}\n",
       invalid},
      {"signature cut short", body + ",\n  \"signature\": \"" + signature.substr(0, 40) + "\"\n}\n",
       "firma mal formada o truncada"},
      {"signed by another key", WithSignature(GeneratePrivateKey().value(), body), invalid},
      {"signed without the domain",
       body + ",\n  \"signature\": \"" +
           FormatSignature(SignDocument(Key(), body).value()) + "\"\n}\n",
       invalid},
      {"a signature inside the signed body",
       WithSignature(Key(), body + ",\n  \"signature\": \"" + signature + "\""),
       "firma embebida mal formada: el documento lleva más de un \"signature\""},
      {"a body that is not an object", WithSignature(Key(), "[{\"a\": 1}"),
       "documento firmado mal formado: json: "},
      {"no signed members", WithSignature(Key(), document_body),
       "documento firmado mal formado: signed_kind"},
      {"unknown kind",
       WithSignature(Key(), document_body + ",\n  \"signed_kind\": \"payload\"" +
                                members.substr(members.find(",\n  \"signed_sequence"))),
       "documento firmado mal formado: signed_kind"},
      {"sequence 0", WithSignature(Key(), document_body + std::string(members).replace(
                                              members.find("5,"), 1, "0")),
       "documento firmado mal formado: signed_sequence"},
      {"negative sequence", WithSignature(Key(), document_body + std::string(members).replace(
                                                     members.find("5,"), 1, "-5")),
       "documento firmado mal formado: signed_sequence"},
      {"fractional sequence", WithSignature(Key(), document_body + std::string(members).replace(
                                                       members.find("5,"), 1, "5.5")),
       "documento firmado mal formado: signed_sequence"},
      {"sequence as text", WithSignature(Key(), document_body + std::string(members).replace(
                                                     members.find("5,"), 1, "\"5\"")),
       "documento firmado mal formado: signed_sequence"},
      {"expiry that is no date",
       WithSignature(Key(), document_body + std::string(members).replace(
                                                members.find("2026-03-09"), 10, "2026-02-30")),
       "documento firmado mal formado: signed_expires"},
  };
  // Only the start of each message is compared, so details after the reason may change.
  for (const auto& c : cases) {
    auto opened = OpenSignedDocument(c.text, key);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_TRUE(opened.error().message().starts_with(c.error_start))
        << c.name << ": " << opened.error().message();
  }
  // The hand-written members themselves are of the accepted form.
  auto by_hand = OpenSignedDocument(WithSignature(Key(), document_body + members), key);
  ASSERT_TRUE(by_hand) << by_hand.error().message();
  EXPECT_EQ(by_hand->sequence, 5);
}

// What a launcher of the builds before several signatures does with a
// document, as its OpenSignedDocument did: the last signature alone, over
// everything before it.
Result<SignedFacts> OpenAsEarlierBuilds(std::string_view text, const PublicKey& key) {
  // Verifies only the final signature, over the domain plus everything before it. A signatures
  // list is therefore just part of the body it checks.
  auto parts = SplitSignedDocument(text);
  if (!parts) return Fail(Error("not of the signed form"));
  auto signature = ParseSignature(parts->signature);
  if (!signature) return Fail(signature.error());
  if (!VerifyDocument(key, std::string(kSignedDocumentDomain) + std::string(parts->body),
                      *signature)) {
    return Fail(Error("firma inválida"));
  }
  // The body stops just before the comma that opens the signature member, so appending "\n}"
  // closes the object again.
  auto body = json::Parse(std::string(parts->body) + "\n}");
  // A body that holds its own signature member is refused, like the current reader does.
  if (!body || !body->is_object() || body->contains("signature")) {
    return Fail(Error("documento firmado mal formado"));
  }
  return DecodeSignedFacts(*body);
}

// Reduces a result to one comparable string: the refusal message, or each signer's key text
// followed by a space, in the order the result lists them.
std::string Signers(const Result<OpenedDocument>& opened) {
  if (!opened) return opened.error().message();
  std::string names;
  for (const PublicKey& key : opened->signers) names += FormatPublicKey(key) + " ";
  return names;
}

// Signed by two keys: a reader holding either takes it and knows which of
// its keys signed; one holding neither refuses it as any other key's; a
// launcher of the earlier builds takes it by the first key; the plain
// document reads as before.
TEST(SignedDocumentTest, SeveralSignaturesOpenForAnyOfTheirKeysAndForEarlierReaders) {
  const PrivateKey& a = Key();
  // Static, so the second key stays the same across calls.
  static const PrivateKey b = GeneratePrivateKey().value();
  const PublicKey pa = PublicKeyOf(a);
  const PublicKey pb = PublicKeyOf(b);
  const PublicKey other = PublicKeyOf(GeneratePrivateKey().value());
  const std::vector<PrivateKey> both = {a, b};
  auto text = SignDocumentAs(both, kDocument, kFacts);
  ASSERT_TRUE(text) << text.error().message();
  // With two keys, the second key's entry goes in a signatures list after signed_expires. The
  // first key's signature stays the final signature member, which is what OpenAsEarlierBuilds
  // checks below.
  const std::string further_start = "  \"signed_expires\": \"2026-03-09T12:00:00Z\",\n"
                                    "  \"signatures\": [\n    {\"key\": \"" +
                                    FormatPublicKey(pb) + "\", \"signature\": \"";
  EXPECT_TRUE(Contains(*text, further_start)) << *text;
  // The list ends directly before the final signature member.
  EXPECT_TRUE(Contains(*text, "\"}\n  ],\n  \"signature\": \"")) << *text;

  const std::string a_name = FormatPublicKey(pa) + " ";
  const std::string b_name = FormatPublicKey(pb) + " ";
  const std::string refused = "firma inválida: el documento no está firmado por la clave configurada";
  // Signers come out in document order (a, then b) whatever order the reader holds them in. A held
  // key that did not sign is passed over, and holding no signing key, or none at all, gets the
  // same refusal.
  const struct {
    const char* held_name;
    std::vector<PublicKey> held;
    std::string signers;  // or the refusal
  } cases[] = {
      {"the first key", {pa}, a_name},
      {"the second key", {pb}, b_name},
      {"both", {pb, pa}, a_name + b_name},
      {"another key and the second", {other, pb}, b_name},
      {"another key", {other}, refused},
      {"none", {}, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_name);
    auto opened = OpenSignedDocument(*text, c.held);
    EXPECT_EQ(Signers(opened), c.signers);
    if (opened) {
      EXPECT_EQ(opened->facts, kFacts);
    }
  }

  // With the first key, the one-signature reader verifies the final signature and decodes the same
  // facts.
  EXPECT_EQ(OpenAsEarlierBuilds(*text, pa).value(), kFacts);
  // With the second key it fails, because it never looks inside the list.
  EXPECT_FALSE(OpenAsEarlierBuilds(*text, pb)) << "earlier builds read the last signature only";
  auto plain = json::Parse(kDocument).value();
  auto read = json::Parse(*text).value();
  for (const auto& [member, value] : plain.items()) EXPECT_EQ(read[member], value) << member;
  // Removal also strips the signatures list and restores the original bytes.
  EXPECT_EQ(RemoveSignedMembers(*text).value(), kDocument);
  // Signed again by the new key alone: the one-key form, which builds of
  // every age read.
  const std::string later = SignDocumentAs(b, RemoveSignedMembers(*text).value(), kFacts).value();
  EXPECT_FALSE(Contains(later, "\"signatures\"")) << later;
  EXPECT_EQ(OpenAsEarlierBuilds(later, pb).value(), kFacts);
  EXPECT_EQ(OpenAsEarlierBuilds(SignDocumentAs(a, kDocument, kFacts).value(), pa).value(), kFacts);

  // The first key appears twice, and the message names it.
  const std::vector<PrivateKey> twice = {a, b, a};
  auto refused_twice = SignDocumentAs(twice, kDocument, kFacts);
  ASSERT_FALSE(refused_twice);
  EXPECT_EQ(refused_twice.error().message(),
            "la clave " + FormatPublicKey(pa) + " firma más de una vez");
  // An empty span of keys is refused before anything is signed.
  auto no_key = SignDocumentAs(std::span<const PrivateKey>(), kDocument, kFacts);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message(), "se necesita al menos una clave");
}

// A reader holding only the second key trusts its signature over the body,
// not the last signature over the rest: anything but signatures written as
// the signer writes them, after that body, is refused, whatever the last
// signature (by a key it does not hold) says.
TEST(SignedDocumentTest, NothingButSignaturesLiesOutsideWhatAFurtherSignatureCovers) {
  static const PrivateKey b = GeneratePrivateKey().value();
  const std::vector<PublicKey> held = {PublicKeyOf(b)};
  const std::vector<PrivateKey> both = {Key(), b};
  const std::string good = SignDocumentAs(both, kDocument, kFacts).value();
  const size_t list_at = good.find(",\n  \"signatures\": [");
  const size_t last_at = good.rfind(",\n  \"signature\": \"");
  // The bytes the second key's entry signs, as the accepted one-key case below shows: everything
  // before the list.
  const std::string covered = good.substr(0, list_at);
  const std::string list = good.substr(list_at, last_at - list_at);  // ,\n  "signatures": [...]
  // The entry's braces and everything between them.
  const std::string entry = list.substr(list.find('{'), list.rfind('}') - list.find('{') + 1);
  // The 88 characters that follow the entry's last ": \"".
  const std::string b_signature = entry.substr(entry.rfind(": \"") + 3, 88);
  // body closed by a last signature of another key (which the reader passes
  // over), as an attacker without keys can write it.
  auto last_by_another = [](const std::string& body) {
    return WithSignature(GeneratePrivateKey().value(), body);
  };
  // A body that itself holds a list, signed by the second key, with its own
  // list after it: what a signer that did not know the member could write.
  auto inner_list_signed = [&]() {
    const std::string body = covered + list;
    const Signature signature =
        SignDocument(b, std::string(kSignedDocumentDomain) + body).value();
    return last_by_another(body + ",\n  \"signatures\": [\n    {\"key\": \"" +
                           FormatPublicKey(held[0]) + "\", \"signature\": \"" +
                           FormatSignature(signature) + "\"}\n  ]");
  };
  const std::string malformed = "firma embebida mal formada: \"signatures\" debe ir justo antes";
  const std::string invalid = "firma inválida: el documento no está firmado por la clave configurada";
  // The first three are accepted: the document as signed, the final signature replaced, and the
  // one-key form with b's signature last. The malformed cases differ only in layout: extra
  // members, reordered keys, an escape, the compact form, an empty list or a doubled list. A
  // layout that is exact but carries a changed body byte or a changed signature is refused as
  // invalid.
  const struct {
    const char* name;
    std::string text;
    std::string error_start;  // empty: accepted with kFacts
  } cases[] = {
      {"as signed", good, ""},
      {"the last signature replaced", last_by_another(covered + list), ""},
      {"the body's own signature by the second key alone",
       covered + ",\n  \"signature\": \"" + b_signature + "\"\n}\n", ""},
      {"a member after the signatures",
       last_by_another(covered + list + ",\n  \"version\": \"2099.1\""), malformed},
      {"a member inside the entry",
       last_by_another(covered + ",\n  \"signatures\": [\n    " + entry.substr(0, entry.size() - 1) +
                       ", \"files\": []}\n  ]"),
       malformed},
      {"a member before the entry's key",
       last_by_another(covered + ",\n  \"signatures\": [\n    {\"version\": \"2099.1\", " +
                       entry.substr(1) + "\n  ]"),
       malformed},
      {"the list in the compact form",
       last_by_another(covered + ",\"signatures\":[" + entry + "]"), malformed},
      {"the entry's members the other way round",
       last_by_another(covered + ",\n  \"signatures\": [\n    {\"signature\": \"" + b_signature +
                       "\", \"key\": \"" + FormatPublicKey(held[0]) + "\"}\n  ]"),
       malformed},
      {"a key written with an escape",
       last_by_another(covered + ",\n  \"signatures\": [\n    {\"key\": \"ecdsa-p256:\\u0042" +
                       FormatPublicKey(held[0]).substr(12) + "\", \"signature\": \"" + b_signature +
                       "\"}\n  ]"),
       malformed},
      {"an empty list", last_by_another(covered + ",\n  \"signatures\": [\n\n  ]"), malformed},
      {"the list twice",
       last_by_another(covered + list + list), malformed},
      {"the same key named twice",
       last_by_another(covered + ",\n  \"signatures\": [\n    " + entry + ",\n    " + entry +
                       "\n  ]"),
       "firma embebida mal formada: la clave " + FormatPublicKey(held[0]) + " firma más de una vez"},
      {"a byte of the body changed", last_by_another(std::string(covered).replace(
                                         covered.find("2026.12.2"), 4, "2099") + list),
       invalid},
      {"the second key's signature changed",
       last_by_another(covered + std::string(list).replace(list.find(b_signature), 2, "AA")),
       invalid},
      {"the second key's signature cut short",
       last_by_another(covered + std::string(list).replace(list.find(b_signature), 8, "")),
       invalid},
      {"a list inside the body the second key signed", inner_list_signed(), malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = OpenSignedDocument(c.text, held);
    // An empty expected error means the text must open with kFacts.
    if (c.error_start.empty()) {
      ASSERT_TRUE(opened) << opened.error().message() << "\n" << c.text;
      EXPECT_EQ(opened->facts, kFacts);
      continue;
    }
    ASSERT_FALSE(opened) << c.text;
    EXPECT_TRUE(opened.error().message().starts_with(c.error_start)) << opened.error().message();
  }
}

TEST(SignedDocumentTest, SignerRefusesWhatItCannotSignAsIs) {
  // Text that is already signed cannot be signed again until its signed members are removed.
  const std::string already = SignDocumentAs(Key(), kDocument, kFacts).value();
  // The already signed text is refused by naming signed_kind. Malformed input fails before
  // anything is signed, and sequence 0 is refused when signing, just as the reader refuses it.
  const struct {
    std::string document;
    int64_t sequence;
    std::string error;
  } cases[] = {
      {already, 1, "el documento ya lleva el miembro \"signed_kind\""},
      {R"({"a":1,"signature":"x"})", 1, "el documento ya lleva el miembro \"signature\""},
      {R"({"signed_expires":"x"})", 1, "el documento ya lleva el miembro \"signed_expires\""},
      {R"({"signatures":[]})", 1, "el documento ya lleva el miembro \"signatures\""},
      {"[]", 1, "el documento no es un objeto JSON"},
      {"{", 1, "el documento no es JSON válido: json: "},
      {std::string(kDocument), 0, "secuencia inválida: 0 (debe ser 1 o más)"},
  };
  for (const auto& c : cases) {
    // A copy per case, so each case changes only its own sequence.
    SignedFacts facts = kFacts;
    facts.sequence = c.sequence;
    auto signed_text = SignDocumentAs(Key(), c.document, facts);
    ASSERT_FALSE(signed_text) << c.document;
    EXPECT_TRUE(signed_text.error().message().starts_with(c.error))
        << signed_text.error().message();
  }
  // Signed again once its signed members are gone, with new facts.
  SignedFacts next = kFacts;
  next.sequence += 1;
  // The unsigned text plus new facts opens with the new sequence.
  auto again = SignDocumentAs(Key(), RemoveSignedMembers(already).value(), next);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(OpenSignedDocument(*again, PublicKeyOf(Key())).value(), next);
}

TEST(SignedDocumentTest, ReaderRulesOfKindSequenceAndExpiry) {
  const UtcTime expires = kFacts.expires;
  const struct {
    const char* name;
    SignedKind expected;
    int64_t highest;
    UtcTime now;
    std::string error;  // empty: accepted
  } cases[] = {
      {"first of its kind", SignedKind::kPatchManifest, 0, expires - 1s, ""},
      {"the same document again", SignedKind::kPatchManifest, kFacts.sequence, expires - 1s, ""},
      {"a newer one", SignedKind::kPatchManifest, kFacts.sequence - 1, expires - 1s, ""},
      {"an older one", SignedKind::kPatchManifest, kFacts.sequence + 1, expires - 1s,
       "secuencia 20260207120000 anterior a la ya aceptada 20260207120001 (posible reproducción "
       "de un documento antiguo)"},
      {"the other kind", SignedKind::kLauncherUpdate, 0, expires - 1s,
       "el documento firmado es un patch-manifest, no un launcher-update"},
      {"at its expiry", SignedKind::kPatchManifest, 0, expires,
       "el documento firmado caducó el 2026-03-09T12:00:00Z"},
      {"long after", SignedKind::kPatchManifest, 0, expires + 24h * 365,
       "el documento firmado caducó el 2026-03-09T12:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks run in order and stop at the first failure, so each case reports only its first
    // reason.
    Status st = CheckSignedKind(kFacts, c.expected);
    if (st) st = CheckSignedSequence(kFacts, c.highest);
    if (st) st = CheckSignedExpiry(kFacts, c.now);
    EXPECT_EQ(st ? std::string() : st.error().message(), c.error);
  }
}

// Each made once by brightfold-tool (key generate, sign) on its platform:
// the other platform must open it as it is.
TEST(SignedDocumentTest, DocumentsSignedOnEitherPlatformOpenOnBoth) {
  struct Vector {
    const char* made_on;
    const char* public_key;
    const char* document;
    SignedFacts facts;
  };
  const UtcTime expires = At("2099-12-31T23:59:59Z");
  const Vector vectors[] = {
      {"Linux (OpenSSL)",
       "ecdsa-p256:BBNeqluJcqwf/VkymyHNob49FAw2jJsSOVRP9m0ruXglUqwsKHXcFEVvH4Cbeu9GeDfDXZy+Icpc2q/"
       "+N3jL6r8=",
       "{\n"
       "  \"schema\": 1,\n"
       "  \"version\": \"2026.12.1\",\n"
       "  \"files\": [],\n"
       "  \"note\": \"made on Linux\",\n"
       "  \"signed_kind\": \"patch-manifest\",\n"
       "  \"signed_sequence\": 20261215120000,\n"
       "  \"signed_expires\": \"2099-12-31T23:59:59Z\",\n"
       "  \"signature\": \"mZgsoGbApX+hmhLA/LJnHE57C4c0yV1DJbnV"
       "xU/GhR/We2xU5dCr4YVyO4l/FERTva+N7dhQSEMkjrKaDY+duQ==\"\n"
       "}\n",
       {SignedKind::kPatchManifest, 20261215120000, expires}},
      {"Windows (BCrypt, under Wine)",
       "ecdsa-p256:BB7sk/ktSGEOwdnSvd+HVc9mTqcRUba/j2B8TVCGnSrtTXUGynCxTXkXHPHyd1ZbcXRa7zlUxLbiu4fIK3T"
       "Foo0=",
       "{\n"
       "  \"schema\": 1,\n"
       "  \"version\": \"2026.12.1\",\n"
       "  \"files\": [],\n"
       "  \"note\": \"made on Windows\",\n"
       "  \"signed_kind\": \"patch-manifest\",\n"
       "  \"signed_sequence\": 20261215120000,\n"
       "  \"signed_expires\": \"2099-12-31T23:59:59Z\",\n"
       "  \"signature\": \"gVQNaMUd2wfap0S1wgZeBsgmZ5nL/CPgcUwA"
       "E4iHYQwPpV5ALjXZOzHFiRBZu+i3E3BZR77p7bDUzTfj1glBdw==\"\n"
       "}\n",
       {SignedKind::kPatchManifest, 20261215120000, expires}},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.made_on);
    auto key = ParsePublicKey(v.public_key);
    ASSERT_TRUE(key) << key.error().message();
    // With a single key, the result converts straight to SignedFacts, unlike the key-list
    // overload, which returns an OpenedDocument.
    auto facts = OpenSignedDocument(v.document, *key);
    ASSERT_TRUE(facts) << facts.error().message();
    EXPECT_EQ(*facts, v.facts);
  }
}

// Each made once by brightfold-tool (key generate twice, sign --key --key)
// on its platform: the other platform must open it by either key.
TEST(SignedDocumentTest, DocumentsSignedByTwoKeysOnEitherPlatformOpenOnBoth) {
  const struct {
    const char* made_on;
    const char* first_key;
    const char* second_key;
    const char* document;
  } vectors[] = {
      {"Linux (OpenSSL)",
       "ecdsa-p256:BFM8vTbKoK+CdJ7NK3AkH8EqN/ET//ZFKti2TUoD1EnRLbAWf5d+Bny4jxv3Gt6y2ZLNqEcsfxtbYS3"
       "BwQyuIIY=",
       "ecdsa-p256:BChpoEuC2URwpaSh5BVd3N/wdL0qLyDekNVArWuchTrMlsaOX8owWD0mwkpeCLvRbcEkoZMr623nj4/"
       "2Qf9oC8Y=",
       "{\n"
       "  \"schema\": 1,\n"
       "  \"version\": \"2026.12.1\",\n"
       "  \"files\": [],\n"
       "  \"note\": \"made on Linux\",\n"
       "  \"signed_kind\": \"patch-manifest\",\n"
       "  \"signed_sequence\": 20261215120000,\n"
       "  \"signed_expires\": \"2099-12-31T23:59:59Z\",\n"
       "  \"signatures\": [\n"
       "    {\"key\": \"ecdsa-p256:BChpoEuC2URwpaSh5BVd3N/wdL0qLyDekNVArWuchTrMlsaOX8owWD0mwkpeCLv"
       "RbcEkoZMr623nj4/2Qf9oC8Y=\", \"signature\": \"OQ7dcZw0Vyj0sJ5yPy3mcUMni005MfMIFx58cWzwetZ8"
       "NaooQLF0QfNXS/5L0xbAwwn40etmoR3mUMl+IWxK8A==\"}\n"
       "  ],\n"
       "  \"signature\": \"DQcN0uwyC4Pgmf8oPDik8FSg+sAh15tGW06iOnqZEalDktTbt9wdP2BKX3xGBJeV7u2LNbH"
       "N6c3L7ctqUw4sGA==\"\n"
       "}\n"},
      {"Windows (BCrypt, under Wine)",
       "ecdsa-p256:BJRAfhI2Wvsx/eWjVPn4TXvpJ4sut8z+D+d3gDyaeDe48YtAWuGZWB42g/gzqBc3TLbfhvoslb/j++b"
       "IY6iB7v0=",
       "ecdsa-p256:BDYszRC+SLrjcUrNslGA334CfKLG+SEbEWDEcl3DU1bmeYBncxajisVxDsCGOH6WlVO9d08jiutSQOC"
       "lxXn0zqg=",
       "{\n"
       "  \"schema\": 1,\n"
       "  \"version\": \"2026.12.1\",\n"
       "  \"files\": [],\n"
       "  \"note\": \"made on Windows\",\n"
       "  \"signed_kind\": \"patch-manifest\",\n"
       "  \"signed_sequence\": 20261215120000,\n"
       "  \"signed_expires\": \"2099-12-31T23:59:59Z\",\n"
       "  \"signatures\": [\n"
       "    {\"key\": \"ecdsa-p256:BDYszRC+SLrjcUrNslGA334CfKLG+SEbEWDEcl3DU1bmeYBncxajisVxDsCGOH6"
       "WlVO9d08jiutSQOClxXn0zqg=\", \"signature\": \"iweCeWRiYlrjhNNbKOttImLXz2HzUPdQKEopjWGYLdG2"
       "3TzI5DcDePJrAQ74upEJXxklG5wdkYbuC1i41NfdqQ==\"}\n"
       "  ],\n"
       "  \"signature\": \"sYClp2437aNfqs6zVSlWh0whANB1m/6sToCKdgeElZ0yvGo9U+lg7T4aqdmYecYVPSK18Px"
       "8t64Djv81Sw9l1Q==\"\n"
       "}\n"},
  };
  const SignedFacts facts{SignedKind::kPatchManifest, 20261215120000, At("2099-12-31T23:59:59Z")};
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.made_on);
    // Each key on its own must open the document.
    for (const char* key_text : {v.first_key, v.second_key}) {
      auto key = ParsePublicKey(key_text);
      ASSERT_TRUE(key) << key.error().message();
      auto opened = OpenSignedDocument(v.document, *key);
      ASSERT_TRUE(opened) << key_text << ": " << opened.error().message();
      EXPECT_EQ(*opened, facts);
    }
    // The one-signature path works with the first key, whose signature is the final member.
    EXPECT_EQ(OpenAsEarlierBuilds(v.document, ParsePublicKey(v.first_key).value()).value(), facts);
  }
}

}  // namespace
}  // namespace common
