// Signed documents as the launcher reads them, and as the signer writes them.
// The input serves three ways:
//  - as a served document, opened with a fixed key, a second fixed key and
//    both (the splitter, the further signatures' form, the refusal of every
//    other form): a reader holding both takes exactly what a reader holding
//    either takes, and knows which of them signed; whatever the splitter
//    takes puts back together to the input;
//  - as the body of a document that the harness signs with the first key,
//    and of one signed by both keys (the second's signature in
//    "signatures"): the reader finds those signatures whatever the body
//    holds; signed (when the body closes into a JSON object) they hold, so any
//    refusal is about the body, and an opened document decodes as JSON to
//    exactly the body's members and its signatures (what the manifest
//    decoders read is what was signed, by the second key too);
//  - as a document given to the signer, with one key and with both: what it
//    signs opens with the facts it was given, for a reader holding either key
//    and for a reader of the earlier builds holding the first, and reads back
//    as the document's own members.
// Its first line is also read as an expiry time, which must write back alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

// Keys for tests only: the first is the one of the Linux vector in
// signed_document_test.
constexpr std::string_view kTestKey =
    "ecdsa-p256-private:E16qW4lyrB/9WTKbIc2hvj0UDDaMmxI5VE/2bSu5eCVSrCwoddwURW8fgJt670Z4"
    "N8NdnL4hylzar/43eMvqv9qweTD9AOBuT0+t5YsNXCQ4TS/iz51mSBW062xEO4/y";
constexpr std::string_view kSecondTestKey =
    "ecdsa-p256-private:Tb9A/P87zrNH16jrUOA0Ym11EsxWJXAkzL3e73MxWbz/rNFjIfCfr9dX4yX5Z6wD"
    "D1qyOet0MvjAnRF11bL6s3ZVm7/ZRp2XjUnEql8X3WruN/DXD3a4nQeRZ1PmrcTA";

const common::PrivateKey& Key() {
  static const common::PrivateKey key = common::ParsePrivateKey(kTestKey).value();
  return key;
}

const common::PrivateKey& SecondKey() {
  static const common::PrivateKey key = common::ParsePrivateKey(kSecondTestKey).value();
  return key;
}

bool IsSignatureReason(const std::string& why) {
  return why.starts_with("firma inválida") || why.starts_with("firma mal formada") ||
         why == common::kNoEmbeddedSignatureMessage;
}

// What a launcher of the builds before several signatures takes: the last
// signature alone, over everything before it.
bool OpenedByEarlierBuilds(std::string_view text, const common::PublicKey& key,
                           const common::SignedFacts& facts) {
  auto parts = common::SplitSignedDocument(text);
  if (!parts) return false;
  auto signature = common::ParseSignature(parts->signature);
  if (!signature || !common::VerifyDocument(key,
                                            std::string(common::kSignedDocumentDomain) +
                                                std::string(parts->body),
                                            *signature)) {
    return false;
  }
  auto body = common::json::Parse(std::string(parts->body) + "\n}");
  if (!body || !body->is_object() || body->contains("signature")) return false;
  auto decoded = common::DecodeSignedFacts(*body);
  return decoded && *decoded == facts;
}

void OpenServed(std::string_view text, const common::PublicKey& key,
                const common::PublicKey& second) {
  if (auto parts = common::SplitSignedDocument(text)) {
    std::string again = std::string(parts->body) + ",\n  \"signature\": \"" +
                        std::string(parts->signature) + "\"\n}";
    FUZZ_CHECK(text == again || text == again + "\n", "the split does not put back together",
               text, again);
  }
  const std::vector<common::PublicKey> first_only = {key};
  const std::vector<common::PublicKey> second_only = {second};
  const std::vector<common::PublicKey> both = {key, second};
  auto one = common::OpenSignedDocument(text, first_only);
  if (!common::SplitSignedDocument(text)) return;  // refused for its form alone
  auto two = common::OpenSignedDocument(text, second_only);
  auto either = common::OpenSignedDocument(text, both);
  FUZZ_CHECK(either.has_value() == (one.has_value() || two.has_value()),
             "a reader holding both keys decides otherwise than one holding either", text,
             either ? std::string("taken") : either.error().message());
  if (!either) return;
  const size_t signers = (one ? 1 : 0) + (two ? 1 : 0);
  FUZZ_CHECK(either->signers.size() == signers, "the signers are not the keys that took it", text);
  FUZZ_CHECK((!one || one->facts == either->facts) && (!two || two->facts == either->facts),
             "readers holding other keys read other facts", text);
}

// text, opened, decodes to the members of body (what was signed) and the
// members added after it.
void CheckDecodesAsSigned(const std::string& text, std::string_view body,
                          const std::vector<std::string>& added) {
  auto whole = common::json::Parse(text);
  auto signed_part = common::json::Parse(std::string(body) + "\n}");
  FUZZ_CHECK(whole && whole->is_object() && signed_part && signed_part->is_object(),
             "an opened document is not one JSON object", text);
  common::json::Value without = *whole;
  for (const std::string& member : added) without.erase(member);
  FUZZ_CHECK(without == *signed_part, "the document decodes to other members than were signed",
             text);
}

void OpenSignedBody(std::string_view body, const common::PublicKey& key,
                    const common::PublicKey& second) {
  // Whatever the body holds, the reader finds the signature the signer put
  // after it.
  const std::string stand_in = std::string(86, 'A') + "==";
  const std::string composed =
      std::string(body) + ",\n  \"signature\": \"" + stand_in + "\"\n}\n";
  auto parts = common::SplitSignedDocument(composed);
  FUZZ_CHECK(parts && parts->body == body && parts->signature == stand_in,
             "the signature after a body is not found", body);
  // Signing costs far more than the rest: only bodies that close into a JSON
  // object, which the reader goes on to decode, are signed.
  auto closed = common::json::Parse(std::string(body) + "\n}");
  if (!closed || !closed->is_object()) return;
  const std::string domain(common::kSignedDocumentDomain);
  auto signature = common::SignDocument(Key(), domain + std::string(body));
  if (!signature) return;
  const std::string text = std::string(body) + ",\n  \"signature\": \"" +
                           common::FormatSignature(*signature) + "\"\n}\n";
  auto facts = common::OpenSignedDocument(text, key);
  if (!facts) {
    const std::string& why = facts.error().message();
    FUZZ_CHECK(!IsSignatureReason(why),
               "a document signed with the key is refused for its signature", why, text);
  } else {
    CheckDecodesAsSigned(text, body, {"signature"});
    auto decoded = common::DecodeSignedFacts(*common::json::Parse(text));
    FUZZ_CHECK(decoded && *decoded == *facts, "the whole document gives other facts", text);
  }

  // The same body signed by both keys, the second's signature written before
  // the last: a reader holding the second alone relies on it. (Only where the
  // list is a member of the object read: a body that closes into an empty
  // object takes no member after it, and the JSON reader stops at a NUL.)
  auto further = common::SignDocument(SecondKey(), domain + std::string(body));
  if (!further) return;
  const std::string listed = std::string(body) + ",\n  \"signatures\": [\n    {\"key\": \"" +
                             common::FormatPublicKey(second) + "\", \"signature\": \"" +
                             common::FormatSignature(*further) + "\"}\n  ]";
  auto listed_closed = common::json::Parse(listed + "\n}");
  if (!listed_closed || !listed_closed->is_object() || !listed_closed->contains("signatures")) {
    return;
  }
  auto last = common::SignDocument(Key(), domain + listed);
  if (!last) return;
  const std::string both_text =
      listed + ",\n  \"signature\": \"" + common::FormatSignature(*last) + "\"\n}\n";
  const std::vector<common::PublicKey> second_only = {second};
  auto by_second = common::OpenSignedDocument(both_text, second_only);
  auto by_first = common::OpenSignedDocument(both_text, key);
  FUZZ_CHECK(by_second.has_value() == by_first.has_value(),
             "the two keys' signatures of one body are judged otherwise", both_text);
  if (!by_second) {
    const std::string& why = by_second.error().message();
    FUZZ_CHECK(!IsSignatureReason(why) && why == by_first.error().message(),
               "a document signed by both keys is refused for a signature", why, both_text);
    return;
  }
  FUZZ_CHECK(by_second->facts == *by_first, "the two keys' signatures give other facts",
             both_text);
  CheckDecodesAsSigned(both_text, body, {"signatures", "signature"});
}

void SignAndOpen(std::string_view document, const common::PublicKey& key,
                 const common::PublicKey& second) {
  const common::SignedFacts facts{common::SignedKind::kLauncherUpdate, 42,
                                  common::ParseUtcTime("2099-01-01T00:00:00Z").value()};
  auto text = common::SignDocumentAs(Key(), document, facts);
  if (!text) return;
  auto opened = common::OpenSignedDocument(*text, key);
  FUZZ_CHECK(opened && *opened == facts, "what the signer wrote does not open as signed", *text);
  auto original = common::json::Parse(document);
  auto plain = common::RemoveSignedMembers(*text);
  auto plain_value = plain ? common::json::Parse(*plain) : original;
  FUZZ_CHECK(original && plain && plain_value && *plain_value == *original,
             "the signed document reads back as other members", document, *text);

  const std::vector<common::PrivateKey> keys = {Key(), SecondKey()};
  auto both = common::SignDocumentAs(keys, document, facts);
  FUZZ_CHECK(both.has_value(), "what one key signs, two keys do not", document);
  auto by_first = common::OpenSignedDocument(*both, key);
  auto by_second = common::OpenSignedDocument(*both, second);
  FUZZ_CHECK(by_first && *by_first == facts && by_second && *by_second == facts,
             "what both keys signed does not open by each", *both);
  FUZZ_CHECK(OpenedByEarlierBuilds(*both, key, facts),
             "what both keys signed does not open as the earlier builds open it", *both);
  auto plain_again = common::RemoveSignedMembers(*both);
  FUZZ_CHECK(plain_again && plain && *plain_again == *plain,
             "the document signed by both reads back as other members", *both);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const common::PublicKey key = common::PublicKeyOf(Key());
  const common::PublicKey second = common::PublicKeyOf(SecondKey());

  const std::string_view first_line = fuzz::SplitInput(data, size, 2)[0];
  if (auto t = common::ParseUtcTime(first_line)) {
    FUZZ_CHECK(common::FormatUtcTime(*t) == first_line, "a time writes back otherwise",
               first_line);
  }
  OpenServed(input, key, second);
  OpenSignedBody(input, key, second);
  SignAndOpen(input, key, second);
  return 0;
}
