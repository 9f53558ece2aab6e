// Signed documents: the form a signer writes and a reader takes, what the
// signature covers, the refusals of every other form, the reader's rules,
// and documents signed on either platform.

#include "common/base/signed_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/base/json.h"

namespace common {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDocument =
    "{\n  \"schema\": 1,\n  \"version\": \"2026.12.2\",\n  \"files\": []\n}\n";

UtcTime At(std::string_view text) { return ParseUtcTime(text).value(); }

const PrivateKey& Key() {
  static const PrivateKey key = GeneratePrivateKey().value();
  return key;
}

const SignedFacts kFacts{SignedKind::kPatchManifest, 20260207120000, At("2026-03-09T12:00:00Z")};

// body closed by a signature member over it, written by hand: the form that
// documents in the field carry, whatever the signer's code becomes.
std::string WithSignature(const PrivateKey& key, const std::string& body) {
  auto signature = SignDocument(key, std::string(kSignedDocumentDomain) + body);
  return body + ",\n  \"signature\": \"" + FormatSignature(signature.value()) + "\"\n}\n";
}

TEST(UtcTimeTest, ReadsAndWritesOnlyTheOneForm) {
  EXPECT_EQ(FormatUtcTime(At("2026-03-09T12:00:00Z")), "2026-03-09T12:00:00Z");
  EXPECT_EQ(At("1970-01-02T00:00:01Z").time_since_epoch(), 86401s);
  EXPECT_EQ(At("2024-02-29T23:59:59Z") + 1s, At("2024-03-01T00:00:00Z"));
  EXPECT_EQ(UtcTimeNumber(At("2026-02-07T09:05:03Z")), 20260207090503);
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
  const std::string expected_start =
      std::string(kDocument.substr(0, kDocument.size() - 3)) +
      ",\n  \"signed_kind\": \"patch-manifest\",\n  \"signed_sequence\": 20260207120000,\n"
      "  \"signed_expires\": \"2026-03-09T12:00:00Z\",\n  \"signature\": \"";
  EXPECT_TRUE(signed_text->starts_with(expected_start)) << *signed_text;
  EXPECT_TRUE(signed_text->ends_with("\"\n}\n")) << *signed_text;

  auto plain = json::Parse(kDocument).value();
  auto read = json::Parse(*signed_text);
  ASSERT_TRUE(read) << read.error().message();
  for (const auto& [member, value] : plain.items()) EXPECT_EQ((*read)[member], value) << member;
  EXPECT_EQ(read->size(), plain.size() + 4);

  auto facts = OpenSignedDocument(*signed_text, PublicKeyOf(Key()));
  ASSERT_TRUE(facts) << facts.error().message();
  EXPECT_EQ(*facts, kFacts);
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
  for (size_t i = 0; i < signed_text.size(); ++i) {
    std::string changed = signed_text;
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(OpenSignedDocument(changed, key)) << "byte " << i << " of\n" << changed;
  }
}

TEST(SignedDocumentTest, EveryOtherFormIsRefusedWithItsReason) {
  const PublicKey key = PublicKeyOf(Key());
  const std::string good = SignDocumentAs(Key(), kDocument, kFacts).value();
  const size_t opening = good.rfind(",\n  \"signature\": \"");
  const std::string body = good.substr(0, opening);
  const std::string member = good.substr(opening + 4, 103);  // "signature": "..."
  const std::string signature = member.substr(14, 88);
  const std::string members = ",\n  \"signed_kind\": \"patch-manifest\",\n  \"signed_sequence\": "
                              "5,\n  \"signed_expires\": \"2026-03-09T12:00:00Z\"";
  const std::string document_body(kDocument.substr(0, kDocument.size() - 3));
  const std::string invalid =
      "firma inválida: el documento no está firmado por la clave configurada";
  const std::string not_last = "firma embebida mal formada: \"signature\" debe ser el último";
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

TEST(SignedDocumentTest, SignerRefusesWhatItCannotSignAsIs) {
  const std::string already = SignDocumentAs(Key(), kDocument, kFacts).value();
  const struct {
    std::string document;
    int64_t sequence;
    std::string error;
  } cases[] = {
      {already, 1, "el documento ya lleva el miembro \"signed_kind\""},
      {R"({"a":1,"signature":"x"})", 1, "el documento ya lleva el miembro \"signature\""},
      {R"({"signed_expires":"x"})", 1, "el documento ya lleva el miembro \"signed_expires\""},
      {"[]", 1, "el documento no es un objeto JSON"},
      {"{", 1, "el documento no es JSON válido: json: "},
      {std::string(kDocument), 0, "secuencia inválida: 0 (debe ser 1 o más)"},
  };
  for (const auto& c : cases) {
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
    auto facts = OpenSignedDocument(v.document, *key);
    ASSERT_TRUE(facts) << facts.error().message();
    EXPECT_EQ(*facts, v.facts);
  }
}

}  // namespace
}  // namespace common
