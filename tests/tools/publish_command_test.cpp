// brightfold-tool publish: the static tree an operator uploads, and what a
// launcher makes of it when a plain web server serves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/os/fs_path.h"
#include "common/patcher/manifest.h"
#include "support/noise.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::TestServer;

using testing_support::Noise;

// Lists every non-folder entry below dir as a path relative to it, with '/' separators, sorted, so
// trees compare alike on any platform.
std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> out;
  const auto root = common::os::PathFromUtf8(dir);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_directory()) continue;
    std::string rel = common::os::PathToUtf8(e.path().lexically_relative(root));
    // On Windows the relative path uses backslashes; they become '/' so the list reads like
    // manifest paths.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out.push_back(rel);
  }
  // recursive_directory_iterator gives no set order, so the list is sorted before it is compared.
  std::sort(out.begin(), out.end());
  return out;
}

// client_ holds the tree to publish, out_ is the target folder inside work_, and big_ keeps the
// large file's bytes to compare after a sync.
class PublishCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1536 * 1024 = 1,572,864 bytes of noise. This large file gets a block index; the small
    // Readme.txt gets none.
    big_ = Noise(1536 * 1024, 31);
    client_.Write("Data/Big.pak", big_);
    client_.Write("Readme.txt", "hola");
    // A protected name: publish skips it and says so on standard error.
    client_.Write("BrightfoldLauncher.exe", "not published");
  }

  // Every run passes --block-index and a fixed --generated-at; any further options are appended
  // after them.
  RunResult Publish(const std::string& version, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"publish", client_.path(),   out_,  "--version",
                                     version,   "--generated-at", "now", "--block-index"};
    args.insert(args.end(), more.begin(), more.end());
    return RunTool(args);
  }

  TempDir client_, work_;
  // Built from work_, which is declared before out_ on the line above, so work_ already exists
  // when this initializer runs.
  std::string out_ = work_.File("out");
  std::string big_;
};

// The tree: the manifest at its root, the files under files/ with the index
// beside the large one, named in the manifest by its size and digest. A
// plain static server of that tree is all a sync needs, and a player with
// the previous version of the large file fetches only its changed part.
TEST_F(PublishCommandTest, TheTreeIsWhatAStaticServerNeeds) {
  RunResult r = Publish("1");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only what publish made: the protected executable is absent, and the index sits beside Big.pak
  // with a .brightfold.idx suffix.
  EXPECT_EQ(FilesBelow(out_),
            (std::vector<std::string>{"files/Data/Big.pak", "files/Data/Big.pak.brightfold.idx",
                                      "files/Readme.txt", "manifest.json"}));
  EXPECT_NE(r.err.find("skipped protected path: BrightfoldLauncher.exe"), std::string::npos)
      << r.err;
  auto m = common::DecodePatchManifest(ReadAll(out_ + "/manifest.json"));
  ASSERT_TRUE(m) << m.error().message();
  // Two entries: Data/Big.pak first, since "Data/" sorts before "Readme.txt", then Readme.txt.
  ASSERT_EQ(m->Files.size(), 2u);
  const std::string index = ReadAll(out_ + "/files/Data/Big.pak.brightfold.idx");
  ASSERT_TRUE(m->Files[0].BlockIndex);
  // The manifest names the index by its byte size and SHA-256 hex digest, and both must match the
  // file actually written.
  EXPECT_EQ(m->Files[0].BlockIndex->Size, static_cast<int64_t>(index.size()));
  EXPECT_EQ(m->Files[0].BlockIndex->SHA256, common::Sha256Hex(index));
  EXPECT_FALSE(m->Files[1].BlockIndex) << "small files have no index";
  EXPECT_EQ(ReadAll(out_ + "/files/Data/Big.pak"), big_);

  TestServer server;
  // A plain file server: any path below /patch/ is read from out_, and a missing file answers 404.
  server.server().Get("/patch/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = common::os::ReadFile(out_ + "/" + req.matches[1].str());
    if (!body) {
      res.status = 404;
      return;
    }
    res.set_content(*body, "application/octet-stream");
  });
  server.Start();
  TempDir player;
  std::string old = big_;
  // The player's old copy differs from the new one in the 4096 bytes starting at offset 700,000,
  // which are replaced by other noise.
  old.replace(700000, 4096, Noise(4096, 32));
  player.Write("Data/Big.pak", old);
  RunResult sync = RunTool({"sync", player.path(), "--manifest", server.URL("/patch/manifest.json"),
                            "--files-base", server.URL("/patch/files/")});
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  EXPECT_TRUE(ReadAll(player.File("Data/Big.pak")) == big_);
  // The delta line shows that sync reused unchanged parts through the index, and the result still
  // matches big_ byte for byte.
  EXPECT_NE(sync.err.find("delta Data/Big.pak reused="), std::string::npos) << sync.err;
}

// A target holding another tree (another version, other files) is kept
// unless --replace; the same tree again is simply published again.
TEST_F(PublishCommandTest, AnotherTreeIsReplacedOnlyWhenAsked) {
  // Publishing an unchanged client again under the same version succeeds without --replace.
  ASSERT_EQ(Publish("1").exit_code, 0);
  RunResult same = Publish("1");
  EXPECT_EQ(same.exit_code, 0) << same.err;

  client_.Write("Readme.txt", "hola otra vez");
  // A changed file under a new version makes another tree, which is refused with exit 2 while the
  // old tree stays in place.
  RunResult refused = Publish("2");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("holds another published tree; --replace replaces it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadAll(out_ + "/files/Readme.txt"), "hola");
  // The refused run leaves neither staging name behind.
  EXPECT_FALSE(std::filesystem::exists(common::os::PathFromUtf8(out_ + ".publishing")));
  EXPECT_FALSE(std::filesystem::exists(common::os::PathFromUtf8(out_ + ".brightfold-publishing")));

  RunResult replaced = Publish("2", {"--replace"});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(ReadAll(out_ + "/files/Readme.txt"), "hola otra vez");
  EXPECT_EQ(common::DecodePatchManifest(ReadAll(out_ + "/manifest.json"))->Version, "2");

  // An OUT_DIR inside CLIENT_DIR is refused with exit 2 and this exact message.
  RunResult inside = RunTool({"publish", client_.path(), client_.File("out"), "--version", "3"});
  EXPECT_EQ(inside.exit_code, 2);
  EXPECT_EQ(inside.err, "CLIENT_DIR and OUT_DIR must not hold one another\n");
}

// The same tree signed otherwise over the one at its address: a cache in
// front of the host may keep serving the older manifest, which launchers
// that took the newer one refuse as a replay, so publish refuses it unless
// asked; the same tree unsigned again, or signed alike, is published again.
// Each publish ends with the payload's "patcher" for the tree.
TEST_F(PublishCommandTest, TheSameTreeSignedOtherwiseReplacesItOnlyWhenAsked) {
  // key generate writes realm.key. signed_as builds the signing options for a given sequence,
  // always with the same expiry.
  RunResult key = RunTool({"key", "generate", "--out", work_.File("realm.key")});
  ASSERT_EQ(key.exit_code, 0) << key.err;
  auto signed_as = [&](const std::string& sequence) {
    return std::vector<std::string>{"--key", work_.File("realm.key"), "--sequence", sequence,
                                    "--expires", "2030-01-01T00:00:00Z"};
  };
  // The tree is signed with sequence 1, and publishing it again signed the same way is accepted.
  ASSERT_EQ(Publish("2026.12.1", signed_as("1")).exit_code, 0);
  RunResult alike = Publish("2026.12.1", signed_as("1"));
  EXPECT_EQ(alike.exit_code, 0) << alike.err;
  // Kept to check that each refused run leaves the manifest as it was.
  const std::string first = ReadAll(out_ + "/manifest.json");

  const struct {
    const char* name;
    std::vector<std::string> signing;
    const char* now;
  } cases[] = {
      {"a higher sequence", signed_as("3"), "now sequence 3, expiring 2030-01-01T00:00:00Z"},
      {"another expiry",
       {"--key", work_.File("realm.key"), "--sequence", "1", "--expires", "2031-01-01T00:00:00Z"},
       "now sequence 1, expiring 2031-01-01T00:00:00Z"},
      {"unsigned", {}, "now unsigned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult refused = Publish("2026.12.1", c.signing);
    EXPECT_EQ(refused.exit_code, 2);
    // Standard error may hold lines before this one, so only the text from "<out_> holds" onward
    // is compared.
    const size_t at = refused.err.find(out_ + " holds");
    ASSERT_NE(at, std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.substr(at),
              out_ + " holds this tree signed otherwise (sequence 1, expiring "
                     "2030-01-01T00:00:00Z; " +
                  c.now +
                  "): a cache in front of the host may go on serving the manifest it kept, and "
                  "launchers that took a higher sequence refuse it; publish the tree under a new "
                  "version folder, or --replace replaces it anyway\n");
    EXPECT_EQ(ReadAll(out_ + "/manifest.json"), first);
  }
  // The same tree with a higher sequence is written only with --replace.
  std::vector<std::string> replace = signed_as("3");
  replace.push_back("--replace");
  RunResult replaced = Publish("2026.12.1", replace);
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_NE(ReadAll(out_ + "/manifest.json"), first);

  TempDir plain;
  // An unsigned tree. Publishing it twice succeeds, and each run prints the patcher snippet for
  // the payload.
  const std::string folder = plain.File("patch/2026.12.3");
  RunResult published = RunTool({"publish", client_.path(), folder, "--version", "2026.12.3"});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  RunResult again = RunTool({"publish", client_.path(), folder, "--version", "2026.12.3"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  // Without --served-at, the snippet's addresses here are /patch/2026.12.3/manifest.json and
  // /patch/2026.12.3/files/, with the version copied in.
  EXPECT_EQ(again.out,
            "published " + folder +
                "\nthe payload's \"patcher\" for this tree served at /patch/2026.12.3/ "
                "(--served-at names another address):\n"
                "\"patcher\": {\"enabled\": true, \"version\": \"2026.12.3\", \"manifest_url\": "
                "\"/patch/2026.12.3/manifest.json\", \"files_base_url\": "
                "\"/patch/2026.12.3/files/\"}\n");
  // A version holding a space and quotes is JSON-escaped in the snippet. A --served-at address
  // without a trailing slash gets /manifest.json and /files/ joined on.
  RunResult elsewhere =
      RunTool({"publish", client_.path(), plain.File("one"), "--version", "v \"2\"",
               "--served-at", "https://cdn.example/realm/patch"});
  ASSERT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
  EXPECT_NE(elsewhere.out.find("\"patcher\": {\"enabled\": true, \"version\": \"v \\\"2\\\"\", "
                               "\"manifest_url\": \"https://cdn.example/realm/patch/manifest.json\", "
                               "\"files_base_url\": \"https://cdn.example/realm/patch/files/\"}\n"),
            std::string::npos)
      << elsewhere.out;
}

// publish removes only what it made in that run: folders of the operator's
// own beside the target are left alone, and one standing at a name publish
// uses for itself stops it, named, before anything is written.
TEST_F(PublishCommandTest, FoldersItDidNotMakeAreLeftAsTheyAre) {
  ASSERT_EQ(Publish("1").exit_code, 0);
  // The operator's own folders at the .previous and .publishing names beside out_.
  for (const char* suffix : {".previous", ".publishing"}) {
    work_.Write(std::string("out") + suffix + "/mine.txt", suffix);
  }
  client_.Write("Readme.txt", "hola otra vez");
  RunResult replaced = Publish("2", {"--replace"});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(ReadAll(out_ + "/files/Readme.txt"), "hola otra vez");
  for (const char* suffix : {".previous", ".publishing"}) {
    // --replace leaves those folders and their contents untouched.
    EXPECT_EQ(ReadAll(out_ + suffix + "/mine.txt"), suffix);
  }

  // If either of publish's own names already exists, even a --replace run stops with exit 2 before
  // the tree changes.
  for (const char* suffix : {".brightfold-publishing", ".brightfold-previous"}) {
    SCOPED_TRACE(suffix);
    const std::string folder = out_ + suffix;
    work_.Write(std::string("out") + suffix + "/mine.txt", suffix);
    client_.Write("Readme.txt", std::string("hola de nuevo ") + suffix);
    RunResult refused = Publish("3", {"--replace"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, folder +
                               " already exists: publish makes that folder itself and removes no "
                               "folder it did not make; move it away (a publish that was stopped "
                               "can leave it behind) and publish again\n");
    EXPECT_EQ(ReadAll(folder + "/mine.txt"), suffix);
    EXPECT_EQ(ReadAll(out_ + "/files/Readme.txt"), "hola otra vez");
    // Removed so that the next suffix, and the final publish, run without it.
    std::filesystem::remove_all(common::os::PathFromUtf8(folder));
  }
  // With both names free the replace succeeds, and publish removes its own folders afterwards.
  ASSERT_EQ(Publish("3", {"--replace"}).exit_code, 0);
  for (const char* suffix : {".brightfold-publishing", ".brightfold-previous"}) {
    EXPECT_FALSE(std::filesystem::exists(common::os::PathFromUtf8(out_ + suffix))) << suffix;
  }
}

TEST_F(PublishCommandTest, WithAKeyTheManifestIsSigned) {
  RunResult key = RunTool({"key", "generate", "--out", work_.File("realm.key")});
  ASSERT_EQ(key.exit_code, 0) << key.err;
  // The public key is the first line of key generate's standard output.
  std::string public_key = key.out.substr(0, key.out.find('\n'));
  ASSERT_EQ(Publish("1", {"--key", work_.File("realm.key")}).exit_code, 0);
  RunResult check =
      RunTool({"verify-signature", out_ + "/manifest.json", "--public-key", public_key,
               "--kind", "patch-manifest"});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  // The signature is inside manifest.json; no separate .sig file is written.
  EXPECT_FALSE(common::os::Exists(out_ + "/manifest.json.sig"));
}

}  // namespace
