// The record of the manifest last installed: written as served, only when it
// changed, and read back only as the configured keys accept it.

#include "common/patcher/installed_manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/base/utc_time.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadAll;
using testing_support::TempDir;

// An unsigned manifest listing one file; tests store it raw or sign it.
constexpr const char* kPlain = R"({"schema": 1, "version": "2026.12.2", "files": [
  {"path": "Readme.txt", "size": 4, "sha256": "b2ee2a56a8f71b3b3e5d2efbe0ab0e2cb0a1a5e6e1f6dbd4c4a0f09a8c3a7e81"}]})";

// Signs the document with one key as the given kind and sequence, valid for a day from now, and
// expects signing to succeed.
std::string Signed(const PrivateKey& key, SignedKind kind, int64_t sequence,
                   const std::string& document = kPlain) {
  return SignDocumentAs(key, document, {kind, sequence, UtcNow() + 24h}).value();
}

// Recording identical text a second time must keep the same file id, showing the file was not
// replaced. A different document replaces the contents. A folder at the path fails with the
// save-error prefix.
TEST(InstalledManifestTest, RecordsTheDocumentAsServedAndRewritesOnlyAChange) {
  TempDir dir;
  const std::string path = dir.File("BrightfoldInstalled.json");
  const std::string first = std::string(kPlain) + "\n";
  ASSERT_TRUE(RecordInstalledManifest(path, first));
  EXPECT_EQ(ReadAll(path), first);
  const uint64_t written = os::StampOf(path).value().file_id;
  ASSERT_TRUE(RecordInstalledManifest(path, first));
  EXPECT_EQ(os::StampOf(path).value().file_id, written) << "the same document was written again";

  const std::string second = Signed(GeneratePrivateKey().value(), SignedKind::kPatchManifest, 7);
  ASSERT_TRUE(RecordInstalledManifest(path, second));
  EXPECT_EQ(ReadAll(path), second);

  ASSERT_TRUE(os::MakeDirs(dir.File("folder")));
  auto refused = RecordInstalledManifest(dir.File("folder"), first);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("no se pudo guardar el manifest instalado: "))
      << refused.error().message();
}

// A missing file reads as success with an empty result. With no keys, a plain manifest is read and
// carries no facts. With keys, the document needs an embedded signature by a held key, must be a
// patch manifest, and must be unaltered; its signed sequence is returned in facts.
TEST(InstalledManifestTest, ReadsBackOnlyWhatTheConfiguredKeysAccept) {
  const PrivateKey key = GeneratePrivateKey().value();
  const PrivateKey other = GeneratePrivateKey().value();
  // The held key signs second, so a check that looked only at the first signature would reject
  // this document.
  const PrivateKey both[] = {other, key};
  const std::string by_both =
      SignDocumentAs(both, kPlain, {SignedKind::kPatchManifest, 12, UtcNow() + 24h}).value();
  const std::vector<PublicKey> none;
  const std::vector<PublicKey> keys = {PublicKeyOf(key)};
  struct Case {
    const char* name;
    std::function<void(TempDir&, const std::string& path)> setup;
    const std::vector<PublicKey>& keys;
    const char* error_start;    // nullptr: read
    int64_t sequence;           // read with keys: the signed sequence
  };
  const std::string invalid = "el manifest instalado no es válido: ";
  const Case cases[] = {
      {"none recorded", [](TempDir&, const std::string&) {}, keys, nullptr, 0},
      {"plain, no keys",
       [](TempDir& d, const std::string&) { d.Write("BrightfoldInstalled.json", kPlain); }, none,
       nullptr, 0},
      {"signed, by the key",
       [&](TempDir& d, const std::string&) {
         d.Write("BrightfoldInstalled.json", Signed(key, SignedKind::kPatchManifest, 9));
       },
       keys, nullptr, 9},
      {"signed by two keys, one of them held",
       [&](TempDir& d, const std::string&) { d.Write("BrightfoldInstalled.json", by_both); }, keys,
       nullptr, 12},
      {"signed by another key",
       [&](TempDir& d, const std::string&) {
         d.Write("BrightfoldInstalled.json", Signed(other, SignedKind::kPatchManifest, 9));
       },
       keys, "el manifest instalado no es válido: firma inválida", 0},
      {"plain, with a key",
       [](TempDir& d, const std::string&) { d.Write("BrightfoldInstalled.json", kPlain); }, keys,
       "el manifest instalado no es válido: no lleva firma embebida", 0},
      {"a launcher update document",
       [&](TempDir& d, const std::string&) {
         d.Write("BrightfoldInstalled.json", Signed(key, SignedKind::kLauncherUpdate, 9));
       },
       keys, "el manifest instalado no es válido: el documento firmado es un launcher-update", 0},
      {"a byte changed",
       [&](TempDir& d, const std::string&) {
         std::string text = Signed(key, SignedKind::kPatchManifest, 9);
         // A digit of the version is changed after signing, so the signature no longer matches the
         // text.
         text[text.find("2026.12.2") + 8] = '3';
         d.Write("BrightfoldInstalled.json", text);
       },
       keys, "el manifest instalado no es válido: firma inválida", 0},
      {"not a manifest",
       [](TempDir& d, const std::string&) {
         d.Write("BrightfoldInstalled.json", R"({"schema": 1, "files": []})");
       },
       none, "el manifest instalado no es válido: manifest sin version", 0},
      {"a folder in its place",
       [](TempDir&, const std::string& path) { ASSERT_TRUE(os::MakeDirs(path)); }, none,
       "no se pudo leer el manifest instalado: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("BrightfoldInstalled.json");
    c.setup(dir, path);
    auto read = ReadInstalledManifest(path, c.keys);
    if (c.error_start != nullptr) {
      ASSERT_FALSE(read);
      EXPECT_TRUE(read.error().message().starts_with(c.error_start)) << read.error().message();
      continue;
    }
    ASSERT_TRUE(read) << read.error().message();
    // Only the missing-file case reads as success with nothing inside.
    if (std::string(c.name) == "none recorded") {
      EXPECT_FALSE(*read);
      continue;
    }
    ASSERT_TRUE(*read);
    EXPECT_EQ((*read)->manifest.Version, "2026.12.2");
    ASSERT_EQ((*read)->manifest.Files.size(), 1u);
    EXPECT_EQ((*read)->manifest.Files[0].Path, "Readme.txt");
    // Facts exist exactly when keys were configured, so a plain read never reports a sequence.
    EXPECT_EQ((*read)->facts.has_value(), !c.keys.empty());
    if ((*read)->facts) EXPECT_EQ((*read)->facts->sequence, c.sequence);
  }
}

}  // namespace
}  // namespace common
