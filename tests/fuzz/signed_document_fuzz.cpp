// Signed documents as the launcher reads them, and as the signer writes them.
// The input serves three ways:
//  - as a served document, opened with a fixed key (the splitter, the refusal
//    of every other form); whatever the splitter takes puts back together to
//    the input;
//  - as the body of a document that the harness signs with that key: the
//    reader finds that signature whatever the body holds; signed (when the
//    body closes into a JSON object) it holds, so any refusal is about the
//    body, and an opened document decodes as JSON to exactly the body's
//    members and its signature (what the manifest decoders read is what was
//    signed);
//  - as a document given to the signer: what it signs opens with the facts
//    it was given and reads back as the document's own members.
// Its first line is also read as an expiry time, which must write back alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

// A key for tests only, the one of the Linux vector in signed_document_test.
constexpr std::string_view kTestKey =
    "ecdsa-p256-private:E16qW4lyrB/9WTKbIc2hvj0UDDaMmxI5VE/2bSu5eCVSrCwoddwURW8fgJt670Z4"
    "N8NdnL4hylzar/43eMvqv9qweTD9AOBuT0+t5YsNXCQ4TS/iz51mSBW062xEO4/y";

const common::PrivateKey& Key() {
  static const common::PrivateKey key = common::ParsePrivateKey(kTestKey).value();
  return key;
}

void OpenServed(std::string_view text, const common::PublicKey& key) {
  if (auto parts = common::SplitSignedDocument(text)) {
    std::string again = std::string(parts->body) + ",\n  \"signature\": \"" +
                        std::string(parts->signature) + "\"\n}";
    FUZZ_CHECK(text == again || text == again + "\n", "the split does not put back together",
               text, again);
  }
  (void)common::OpenSignedDocument(text, key);
}

void OpenSignedBody(std::string_view body, const common::PublicKey& key) {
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
  auto signature = common::SignDocument(Key(), std::string(common::kSignedDocumentDomain) +
                                                   std::string(body));
  if (!signature) return;
  const std::string text = std::string(body) + ",\n  \"signature\": \"" +
                           common::FormatSignature(*signature) + "\"\n}\n";
  auto facts = common::OpenSignedDocument(text, key);
  if (!facts) {
    const std::string& why = facts.error().message();
    FUZZ_CHECK(!why.starts_with("firma inválida") && !why.starts_with("firma mal formada") &&
                   why != common::kNoEmbeddedSignatureMessage,
               "a document signed with the key is refused for its signature", why, text);
    return;
  }
  auto whole = common::json::Parse(text);
  auto signed_part = common::json::Parse(std::string(body) + "\n}");
  FUZZ_CHECK(whole && whole->is_object() && signed_part && signed_part->is_object(),
             "an opened document is not one JSON object", text);
  common::json::Value without = *whole;
  without.erase("signature");
  FUZZ_CHECK(without == *signed_part, "the document decodes to other members than were signed",
             text);
  auto decoded = common::DecodeSignedFacts(*whole);
  FUZZ_CHECK(decoded && *decoded == *facts, "the whole document gives other facts", text);
}

void SignAndOpen(std::string_view document, const common::PublicKey& key) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const common::PublicKey key = common::PublicKeyOf(Key());

  const std::string_view first_line = fuzz::SplitInput(data, size, 2)[0];
  if (auto t = common::ParseUtcTime(first_line)) {
    FUZZ_CHECK(common::FormatUtcTime(*t) == first_line, "a time writes back otherwise",
               first_line);
  }
  OpenServed(input, key);
  OpenSignedBody(input, key);
  SignAndOpen(input, key);
  return 0;
}
