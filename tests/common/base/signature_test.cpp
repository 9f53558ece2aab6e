// Signatures: each platform's round trip, fixed vectors made once on each
// platform and verified on both, and the texts that must be refused.

#include "common/base/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base/base64.h"

namespace common {
namespace {

TEST(Base64Test, EncodesAndDecodesOnlyCanonicalText) {
  // RFC 4648's vectors.
  const std::pair<std::string, std::string> known[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  // Each known vector is checked in both directions.
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(EncodeBase64(bytes), text);
    EXPECT_EQ(DecodeBase64(text), bytes) << text;
  }
  std::string all;
  // All 256 byte values round-trip.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
  // Refused texts: missing or short padding, nonzero unused bits in the last character (Zh==,
  // Zm9=), a lone character with padding, a newline or leading space, padding in the middle,
  // excess padding, the URL-safe '-', and a second group after padding.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zm9v\n", " Zm9v", "Zm=v", "Zm9v====",
                          "Zm9-", "Zg==Zg=="}) {
    EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
  }
}

TEST(SignatureTest, SignsAndVerifiesOnThisPlatform) {
  auto key = GeneratePrivateKey();
  ASSERT_TRUE(key) << key.error().message();
  auto other = GeneratePrivateKey();
  ASSERT_TRUE(other) << other.error().message();
  // Two generated keys must differ.
  ASSERT_NE(key->blob, other->blob);

  // The text forms give back the same keys.
  auto reread = ParsePrivateKey(FormatPrivateKey(*key) + "\n");
  // A trailing newline after the private key text is accepted.
  ASSERT_TRUE(reread) << reread.error().message();
  EXPECT_EQ(reread->blob, key->blob);
  const PublicKey pub = PublicKeyOf(*key);
  // Surrounding spaces and CRLF are accepted around a public key.
  auto pub_reread = ParsePublicKey("  " + FormatPublicKey(pub) + "\r\n");
  ASSERT_TRUE(pub_reread) << pub_reread.error().message();
  EXPECT_EQ(pub_reread->point, pub.point);

  const std::string document = "{\"schema\":1,\"version\":\"1.4.0\"}\n";
  auto signature = SignDocument(*key, document);
  ASSERT_TRUE(signature) << signature.error().message();
  // A parsed signature must equal the original byte for byte.
  auto sig_reread = ParseSignature(FormatSignature(*signature) + "\n");
  ASSERT_TRUE(sig_reread);
  EXPECT_EQ(*sig_reread, *signature);
  EXPECT_TRUE(VerifyDocument(pub, document, *signature));

  std::string changed = document;
  // Flips the low bit of one document byte.
  changed[5] ^= 1;
  Signature flipped = *signature;
  // Flips the top bit of signature byte 40.
  flipped[40] ^= 0x80;
  EXPECT_FALSE(VerifyDocument(pub, changed, *signature));
  // A single trailing space breaks verification, because whitespace is part of the signed bytes.
  EXPECT_FALSE(VerifyDocument(pub, document + " ", *signature));
  EXPECT_FALSE(VerifyDocument(pub, document, flipped));
  EXPECT_FALSE(VerifyDocument(PublicKeyOf(*other), document, *signature));
  EXPECT_FALSE(VerifyDocument(pub, document, Signature{}));
}

// Each made once by brightfold-tool (key generate, sign) on its platform:
// the other platform must accept it as it is.
TEST(SignatureTest, SignaturesMadeOnEitherPlatformVerifyOnBoth) {
  struct Vector {
    const char* made_on;
    const char* public_key;
    const char* document;
    const char* signature;
  };
  const Vector vectors[] = {
      {"Linux (OpenSSL)",
       "ecdsa-p256:BDGGQ2Ny5eP6UzwizOZRMEAr2fPFvGR0/dRbCG1UsbIS9B94cx+6W1f8EJIUZV/Sxqrc9v6PdVVP/"
       "tLQL7uToeI=",
       "{\"schema\":1,\"version\":\"2026.12.1\",\"note\":\"made on Linux\"}\n",
       "Gkehn4MaA00xiYa6jqSHE/ebmSZxvYExPfdVgsH/oXGUxw75fROctVdP2doTS+5f00fzQoqozJP3CjbLced1kQ=="},
      {"Windows (BCrypt, under Wine)",
       "ecdsa-p256:BIZvGqMd56fPB/L/RmQsSmNqiULW01NOjJjh0xVJItdZquKSgv2Oo8e+qvuRRjdizk7W6WUADFJ/"
       "Rs0eSJeQZjo=",
       "{\"schema\":1,\"version\":\"2026.12.1\",\"note\":\"made on Windows\"}\n",
       "lKYZKXyT+A73jdE6J4dDzNK/6F4CTJS0kDBaHhH9hBwIUtiHhkhs/i7C292+/ptMGGHX0DONRmBCfaRwvkYt4Q=="},
  };
  // Keys and signatures are only parsed and verified, never regenerated, so each platform's
  // verifier must accept text encoded by the other.
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.made_on);
    auto key = ParsePublicKey(v.public_key);
    ASSERT_TRUE(key) << key.error().message();
    auto signature = ParseSignature(v.signature);
    ASSERT_TRUE(signature) << signature.error().message();
    EXPECT_TRUE(VerifyDocument(*key, v.document, *signature));
    // An appended newline makes verification fail.
    EXPECT_FALSE(VerifyDocument(*key, std::string(v.document) + "\n", *signature));
  }
}

TEST(SignatureTest, TextsThatAreNotKeysOrSignaturesAreRefused) {
  auto key = GeneratePrivateKey();
  auto other = GeneratePrivateKey();
  ASSERT_TRUE(key && other);
  const std::string pub = FormatPublicKey(PublicKeyOf(*key));
  // The label is removed to get the bare base64.
  const std::string b64 = pub.substr(kPublicKeyLabel.size());
  // The public point as 65 raw bytes, whose first byte is the 0x04 uncompressed marker.
  std::string off_curve_point(reinterpret_cast<const char*>(PublicKeyOf(*key).point.data()), 65);
  // Flips the low bit of the last byte of Y, which takes the point off the curve while its form
  // stays valid.
  off_curve_point[64] ^= 1;
  std::string compressed_prefix(off_curve_point);
  // 0x02 is the compressed-point prefix, so the parser refuses it as the wrong form rather than as
  // a point off the curve.
  compressed_prefix[0] = 0x02;
  // X = p, the field's modulus: out of range whatever Y is.
  std::string x_out_of_range = off_curve_point;
  const uint8_t p[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,    0,    0,    0,    0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  x_out_of_range.replace(1, 32, reinterpret_cast<const char*>(p), 32);

  const std::string wrong_form = "se espera \"ecdsa-p256:\" seguido de la base64 de 65 bytes";
  // Each pair is the text and a substring its refusal must contain. Length and label errors share
  // one message, and curve checks another.
  const std::pair<std::string, std::string> public_keys[] = {
      {"", wrong_form},
      {b64, wrong_form},                                  // no label
      {"ecdsa-p384:" + b64, wrong_form},                  // another curve's label
      {pub.substr(0, pub.size() - 4), wrong_form},        // cut short
      {pub + "AAAA", wrong_form},                         // too long
      {std::string(kPublicKeyLabel) + EncodeBase64(compressed_prefix), wrong_form},
      {std::string(kPublicKeyLabel) + EncodeBase64(off_curve_point),
       "el punto no está en la curva P-256"},
      {std::string(kPublicKeyLabel) + EncodeBase64(x_out_of_range),
       "el punto no está en la curva P-256"},
  };
  for (const auto& [text, message] : public_keys) {
    auto parsed = ParsePublicKey(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().message().find(message), std::string::npos)
        << text << ": " << parsed.error().message();
  }

  auto signature = SignDocument(*key, "document");
  ASSERT_TRUE(signature);
  const std::string sig = FormatSignature(*signature);
  // Empty, 40 and 84 characters, doubled, and full length with a character outside the alphabet
  // before the padding. All of these fail with the same prefix.
  for (const std::string& text : {std::string(), sig.substr(0, 40), sig.substr(0, 84),
                                  sig + sig, sig.substr(0, 86) + "!="}) {
    auto parsed = ParseSignature(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().message().starts_with("firma mal formada o truncada")) << text;
  }

  // The public half of one key with the secret of another.
  PrivateKey mixed = *key;
  // Copies other's blob from offset 64 onward, so ParsePrivateKey must check that the two parts
  // belong together.
  std::copy(other->blob.begin() + 64, other->blob.end(), mixed.blob.begin() + 64);
  auto parsed = ParsePrivateKey(FormatPrivateKey(mixed));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "la clave privada no forma un par válido de P-256");
  // A public key's text given where a private key is expected.
  parsed = ParsePrivateKey(pub);
  ASSERT_FALSE(parsed);
  // The refusal never quotes the text it was given.
  EXPECT_EQ(parsed.error().message().find(b64), std::string::npos);
}

}  // namespace
}  // namespace common
