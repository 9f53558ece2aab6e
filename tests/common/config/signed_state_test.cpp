// The record of accepted signed documents: what it remembers per key and
// kind, what it never lowers or forgets, its damaged forms, and the whole
// check a reader runs against it.

#include "common/config/signed_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/os/file.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadAll;
using testing_support::TempDir;

constexpr SignedKind kPatch = SignedKind::kPatchManifest;
constexpr SignedKind kUpdate = SignedKind::kLauncherUpdate;

PublicKey NewPublicKey() { return PublicKeyOf(GeneratePrivateKey().value()); }

TEST(SignedStateFileTest, RemembersTheHighestPerKeyAndKindAndNeverLowersIt) {
  TempDir dir;
  const std::string path = dir.File(std::string(kSignedStateFileName));
  const PublicKey a = NewPublicKey();
  const PublicKey b = NewPublicKey();
  SignedStateFile store(path);
  EXPECT_EQ(store.Highest(a, kPatch).value(), 0) << "a missing file is a launcher that took nothing";
  EXPECT_FALSE(os::Exists(path));

  ASSERT_TRUE(store.Accepted(a, kPatch, 5));
  ASSERT_TRUE(store.Accepted(a, kUpdate, 2));
  ASSERT_TRUE(store.Accepted(b, kPatch, 9));
  ASSERT_TRUE(store.Accepted(a, kPatch, 3));
  // Another store on the same file (the next run) reads the same.
  SignedStateFile next_run(path);
  EXPECT_EQ(next_run.Highest(a, kPatch).value(), 5);
  EXPECT_EQ(next_run.Highest(a, kUpdate).value(), 2);
  EXPECT_EQ(next_run.Highest(b, kPatch).value(), 9);
  EXPECT_EQ(next_run.Highest(b, kUpdate).value(), 0);

  // What it does not know is kept, and the same sequence again writes nothing.
  auto doc = json::Parse(ReadAll(path)).value();
  doc["written_by"] = "a later launcher";
  doc["highest_sequence"][FormatPublicKey(a)]["payload"] = 4;
  const std::string edited = doc.dump();
  ASSERT_TRUE(os::WriteFileAtomic(path, edited));
  ASSERT_TRUE(next_run.Accepted(a, kPatch, 5));
  EXPECT_EQ(ReadAll(path), edited);
  ASSERT_TRUE(next_run.Accepted(a, kPatch, 6));
  auto after = json::Parse(ReadAll(path)).value();
  EXPECT_EQ(after["written_by"], "a later launcher");
  EXPECT_EQ(after["highest_sequence"][FormatPublicKey(a)]["payload"], 4);
  EXPECT_EQ(after["highest_sequence"][FormatPublicKey(a)]["patch-manifest"], 6);
}

// Beside the sequences, the last document of each kind: what it was, until
// when it may be used. Launchers from before it read and keep the file; their
// files, without it, name no last document.
TEST(SignedStateFileTest, RemembersTheLastAcceptedDocumentOfEachKind) {
  TempDir dir;
  const std::string path = dir.File(std::string(kSignedStateFileName));
  const PublicKey a = NewPublicKey();
  const PublicKey b = NewPublicKey();
  const UtcTime t = ParseUtcTime("2026-12-15T10:00:00Z").value();
  SignedStateFile store(path);
  EXPECT_EQ(store.LastAccepted(kPatch).value(), std::nullopt);

  ASSERT_TRUE(store.Accepted(a, kPatch, 5));
  EXPECT_EQ(store.LastAccepted(kPatch).value(), std::nullopt) << "an older launcher's file";
  ASSERT_TRUE(store.Remember(a, {kPatch, 5, t}, "2026.12.2"));
  const AcceptedDocument first{FormatPublicKey(a), 5, t, "2026.12.2"};
  EXPECT_EQ(SignedStateFile(path).LastAccepted(kPatch).value(), first);
  EXPECT_EQ(store.LastAccepted(kUpdate).value(), std::nullopt);

  // The sequences read as before, and what an older launcher writes keeps it.
  ASSERT_TRUE(store.Accepted(a, kPatch, 6));
  EXPECT_EQ(store.Highest(a, kPatch).value(), 6);
  EXPECT_EQ(store.LastAccepted(kPatch).value(), first);

  // The same document again writes nothing; a kind it does not read is kept.
  auto doc = json::Parse(ReadAll(path)).value();
  doc["last_accepted"]["payload"] = "a later launcher's";
  const std::string edited = doc.dump();
  ASSERT_TRUE(os::WriteFileAtomic(path, edited));
  ASSERT_TRUE(store.Remember(a, {kPatch, 5, t}, "2026.12.2"));
  EXPECT_EQ(ReadAll(path), edited);

  // The last one wins, whatever its key and whether its sequence rose: the
  // same release signed again with a later expiry.
  ASSERT_TRUE(store.Remember(b, {kPatch, 5, t + 24h}, "2026.12.2"));
  ASSERT_TRUE(store.Remember(a, {kUpdate, 3, t + 1h}, "1.4.0"));
  EXPECT_EQ(store.LastAccepted(kPatch).value(),
            (AcceptedDocument{FormatPublicKey(b), 5, t + 24h, "2026.12.2"}));
  EXPECT_EQ(store.LastAccepted(kUpdate).value(),
            (AcceptedDocument{FormatPublicKey(a), 3, t + 1h, "1.4.0"}));
  EXPECT_EQ(json::Parse(ReadAll(path)).value()["last_accepted"]["payload"], "a later launcher's");
}

// A damaged record refuses every signed document until someone deletes it;
// it is never read as an empty one, nor written over.
TEST(SignedStateFileTest, DamagedRecordIsRefusedAndLeftAsItIs) {
  const std::string key_text = FormatPublicKey(NewPublicKey());
  const struct {
    const char* name;
    std::string content;
    std::string reason;
  } cases[] = {
      {"empty", "", "json: "},
      {"cut short", R"({"schema": 1, "highest_sequence": {)", "json: "},
      {"not an object", "[]", "no es un objeto JSON"},
      {"another schema", R"({"schema": 2, "highest_sequence": {}})", "schema distinto de 1"},
      {"no sequences", R"({"schema": 1})", "falta highest_sequence"},
      {"a key that is no object", R"({"schema": 1, "highest_sequence": {"k": 3}})",
       "highest_sequence.k no es un objeto"},
      {"a negative sequence",
       R"({"schema": 1, "highest_sequence": {")" + key_text + R"(": {"patch-manifest": -1}}})",
       "highest_sequence." + key_text + ".patch-manifest no es un entero de 0 o más"},
      {"a sequence as text",
       R"({"schema": 1, "highest_sequence": {"k": {"launcher-update": "7"}}})",
       "highest_sequence.k.launcher-update no es un entero de 0 o más"},
      {"last accepted documents that are no object",
       R"({"schema": 1, "highest_sequence": {}, "last_accepted": []})",
       "last_accepted no es un objeto"},
      {"a last accepted manifest without its expiry",
       R"({"schema": 1, "highest_sequence": {}, "last_accepted": {"patch-manifest":)"
       R"( {"key": "k", "sequence": 1, "version": "1"}}})",
       "last_accepted.patch-manifest expires no es una fecha AAAA-MM-DDTHH:MM:SSZ"},
      {"a last accepted launcher update with a negative sequence",
       R"({"schema": 1, "highest_sequence": {}, "last_accepted": {"launcher-update":)"
       R"( {"key": "k", "sequence": -1, "expires": "2026-12-15T10:00:00Z", "version": "1"}}})",
       "last_accepted.launcher-update sequence no es un entero de 0 o más"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write(std::string(kSignedStateFileName), c.content);
    SignedStateFile store(path);
    const std::string want = "el registro de documentos firmados " + path + " está dañado (" +
                             c.reason;
    auto highest = store.Highest(NewPublicKey(), kPatch);
    ASSERT_FALSE(highest);
    EXPECT_TRUE(highest.error().message().starts_with(want)) << highest.error().message();
    EXPECT_TRUE(highest.error().message().ends_with("); bórralo y vuelve a intentarlo"))
        << highest.error().message();
    EXPECT_FALSE(store.Accepted(NewPublicKey(), kPatch, 1));
    EXPECT_EQ(ReadAll(path), c.content);
  }
}

// The reader's whole check: form and signature, kind, the stored sequence,
// expiry, in that order; nothing is recorded by checking.
TEST(CheckSignedDocumentTest, AppliesEveryRuleAgainstTheStoreAndRecordsNothing) {
  const PrivateKey signer = GeneratePrivateKey().value();
  const PublicKey key = PublicKeyOf(signer);
  const std::vector<PublicKey> held = {key};
  const UtcTime now = ParseUtcTime("2026-02-07T12:00:00Z").value();
  auto sign = [&](SignedKind kind, int64_t sequence, UtcTime expires) {
    return SignDocumentAs(signer, R"({"schema": 1})", {kind, sequence, expires}).value();
  };
  TempDir dir;
  const std::string path = dir.File(std::string(kSignedStateFileName));
  SignedStateFile store(path);
  ASSERT_TRUE(store.Accepted(key, kPatch, 10));

  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"newer", sign(kPatch, 11, now + 1s), ""},
      {"the same", sign(kPatch, 10, now + 1s), ""},
      {"older", sign(kPatch, 9, now + 1s),
       "secuencia 9 anterior a la ya aceptada 10 (posible reproducción de un documento antiguo)"},
      {"older and expired", sign(kPatch, 9, now),
       "secuencia 9 anterior a la ya aceptada 10 (posible reproducción de un documento antiguo)"},
      {"expired", sign(kPatch, 11, now), "el documento firmado caducó el 2026-02-07T12:00:00Z"},
      {"the other kind, older", sign(kUpdate, 1, now - 1s),
       "el documento firmado es un launcher-update, no un patch-manifest"},
      {"plain", R"({"schema": 1})", std::string(kNoEmbeddedSignatureMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto facts = CheckSignedDocument(c.text, held, kPatch, store, now);
    EXPECT_EQ(facts ? std::string() : facts.error().message(), c.error);
  }
  EXPECT_EQ(store.Highest(key, kPatch).value(), 10);

  // A record that cannot be read refuses even a good document.
  ASSERT_TRUE(os::WriteFileAtomic(path, "{"));
  auto refused = CheckSignedDocument(sign(kPatch, 11, now + 1s), held, kPatch, store, now);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("el registro de documentos firmados "))
      << refused.error().message();
}

// A launcher holding several keys, through documents signed by one, the
// other and both: a sequence below the highest recorded under any key it
// holds is refused, and a document is recorded under every key that signed
// it, so that a later build holding fewer keys knows what came before.
TEST(CheckSignedDocumentTest, SeveralKeysGuardEachOthersSequences) {
  const PrivateKey a = GeneratePrivateKey().value();
  const PrivateKey b = GeneratePrivateKey().value();
  const PublicKey pa = PublicKeyOf(a);
  const PublicKey pb = PublicKeyOf(b);
  const UtcTime now = ParseUtcTime("2026-02-07T12:00:00Z").value();
  auto sign = [&](std::vector<PrivateKey> keys, int64_t sequence) {
    return SignDocumentAs(keys, R"({"schema": 1})", {kPatch, sequence, now + 1h}).value();
  };
  auto older = [](int64_t sequence, int64_t highest) {
    return "secuencia " + std::to_string(sequence) + " anterior a la ya aceptada " +
           std::to_string(highest) + " (posible reproducción de un documento antiguo)";
  };
  TempDir dir;
  SignedStateFile store(dir.File(std::string(kSignedStateFileName)));
  const std::vector<PublicKey> both = {pb, pa};
  const std::vector<PublicKey> new_only = {pb};
  const struct {
    const char* name;
    std::vector<PublicKey> held;
    std::string text;
    std::string error;  // empty: accepted, then recorded
  } steps[] = {
      {"a release signed by the old key", both, sign({a}, 10), ""},
      {"one by the new key, those signed by both missed", both, sign({b}, 30), ""},
      {"an old key's release between them, served again", both, sign({a}, 20), older(20, 30)},
      {"a release signed by both", both, sign({a, b}, 40), ""},
      {"an earlier one signed by both, to a build holding the new key alone", new_only,
       sign({a, b}, 35), older(35, 40)},
      {"the old key's, to that build", new_only, sign({a}, 50),
       "firma inválida: el documento no está firmado por la clave configurada"},
      {"the next by the new key, to that build", new_only, sign({b}, 50), ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto opened = CheckSignedDocument(step.text, step.held, kPatch, store, now);
    EXPECT_EQ(opened ? std::string() : opened.error().message(), step.error);
    if (opened) {
      ASSERT_TRUE(RecordSignedDocument(store, kPatch, *opened));
    }
  }
  EXPECT_EQ(store.Highest(pa, kPatch).value(), 40);
  EXPECT_EQ(store.Highest(pb, kPatch).value(), 50);
}

}  // namespace
}  // namespace common
