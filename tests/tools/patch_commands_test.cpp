// brightfold-tool manifest | verify | sync, run as an operator runs them.

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/manifest.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::TestServer;

// Shared fixture: client_ is the tree an operator publishes, and work_ holds the files the tests
// make beside it, such as manifests, so those files never enter the published tree.
class PatchCommandsTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh client_ holding publishable files of varied shape, plus names
  // that the manifest command skips as protected.
  void SetUp() override {
    client_.Write("StartGame.exe", "game binary");
    // Data/Item.dat is 300,000 bytes. Later tests change single bytes of it, and the sync
    // summary's size figure is worked out from it.
    client_.Write("Data/Item.dat", std::string(300000, 'i'));
    // A nested folder and a space in the name, both kept in the manifest as written.
    client_.Write("Data/Local/Text es.txt", "hola");
    // A zero-byte file is still listed, and its absence later counts as a difference.
    client_.Write("empty.dat", "");
    // What the launcher guards is never published.
    client_.Write("BrightfoldLauncher.exe", "launcher");
    // More names the manifest command skips; each is reported on standard error in
    // ManifestListsEveryFileButTheProtectedOnes.
    client_.Write("BrightfoldLauncher.exe.brightfold.old", "the old launcher a self-update kept");
    client_.Write("LauncherOption.if", "settings");
    client_.Write("BrightfoldLauncher_ui.log.1", "older log lines");
    client_.Write("BrightfoldLauncherAssets/bg.png", "png");
  }

  // Publishes the client folder as a manifest file and returns its path.
  std::string Publish() {
    // --generated-at is carried into the manifest as given, as the GeneratedAt check shows.
    RunResult r = RunTool({"manifest", client_.path(), "--version", "5.2", "--generated-at", "now"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The manifest text is written into work_, outside client_, so it is never part of the tree it
    // describes.
    return work_.Write("manifest.json", r.out);
  }

  // Two separate temporary folders, made anew for each test.
  TempDir client_;
  TempDir work_;
};

TEST_F(PatchCommandsTest, ManifestListsEveryFileButTheProtectedOnes) {
  RunResult r = RunTool({"manifest", client_.path(), "--version", "5.2", "--generated-at", "now"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto m = common::DecodePatchManifest(r.out);
  ASSERT_TRUE(m) << m.error().message() << "\n" << r.out;
  EXPECT_EQ(m->Version, "5.2");
  EXPECT_EQ(m->GeneratedAt, "now");
  std::vector<std::string> paths;
  for (const auto& f : m->Files) paths.push_back(f.Path);
  // Paths come out in byte order: "Data/..." before "StartGame.exe" before "empty.dat", because
  // uppercase letters sort before lowercase.
  EXPECT_EQ(paths, (std::vector<std::string>{"Data/Item.dat", "Data/Local/Text es.txt",
                                             "StartGame.exe", "empty.dat"}));
  // By that order Files[0] is Data/Item.dat, the 300,000 bytes SetUp wrote.
  EXPECT_EQ(m->Files[0].Size, 300000);
  // Skipped names follow byte order too. "BrightfoldLauncher.exe" comes first as a prefix of the
  // ".brightfold.old" name, then '.' (0x2E) < 'A' (0x41) < '_' (0x5F) orders the exe, Assets/ and
  // _ui names.
  EXPECT_EQ(r.err,
            "skipped protected path: BrightfoldLauncher.exe\n"
            "skipped protected path: BrightfoldLauncher.exe.brightfold.old\n"
            "skipped protected path: BrightfoldLauncherAssets/bg.png\n"
            "skipped protected path: BrightfoldLauncher_ui.log.1\n"
            "skipped protected path: LauncherOption.if\n");
}

TEST_F(PatchCommandsTest, ManifestRefusesWhatTheLauncherWouldRefuse) {
  // A version made only of spaces counts as missing: exit 2, and no partial manifest on standard
  // output.
  RunResult r = RunTool({"manifest", client_.path(), "--version", "  "});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "manifest sin version\n");
  EXPECT_EQ(r.out, "");
  // Leaving out --version, or naming a client folder that does not exist, also gives exit 2.
  EXPECT_EQ(RunTool({"manifest", client_.path()}).exit_code, 2);
  EXPECT_EQ(RunTool({"manifest", client_.File("missing"), "--version", "1"}).exit_code, 2);
}

TEST_F(PatchCommandsTest, VerifyFindsExactlyTheChangedFile) {
  std::string manifest = Publish();
  // Against the tree it was made from, all four listed files match; protected files are not
  // counted.
  RunResult same = RunTool({"verify", client_.path(), "--manifest", manifest});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out, "verify: 4 files checked, 0 differ\n");

  std::string item = std::string(300000, 'i');
  // Changing one byte at offset 123456 keeps the size at 300,000, so only the content digest can
  // tell the file apart.
  item[123456] = 'j';
  client_.Write("Data/Item.dat", item);
  RunResult changed = RunTool({"verify", client_.path(), "--manifest", manifest});
  // Exit 1 means the check ran and found differences, unlike exit 2 for a refused run.
  EXPECT_EQ(changed.exit_code, 1) << changed.err;
  EXPECT_EQ(changed.out, "Data/Item.dat\n");
  // Standard output stays the list; no progress bar when standard error is
  // not a terminal.
  EXPECT_EQ(changed.err, "verify: 4 files checked, 1 differ\n");

  // A missing file differs too, even one whose listed size is zero. The list keeps manifest order.
  ASSERT_TRUE(common::os::Remove(client_.File("empty.dat")));
  changed = RunTool({"verify", client_.path(), "--manifest", manifest});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_EQ(changed.out, "Data/Item.dat\nempty.dat\n");
  EXPECT_EQ(changed.err, "verify: 4 files checked, 2 differ\n");
}

// Each refused manifest ends the run with exit 2, one line on standard error naming the cause, and
// nothing on standard output.
TEST_F(PatchCommandsTest, VerifyReportsTheLauncherErrorTexts) {
  const std::string sha(64, '0');
  const struct {
    std::string manifest;
    std::string err;
  } cases[] = {
      {R"({"schema":2,"version":"1"})", "schema de manifest no soportado: 2\n"},
      {R"({"schema":1,"version":"1","files":[{"path":"../x","size":1,"sha256":")" + sha + R"("}]})",
       "archivo 1: ruta fuera del cliente: ../x\n"},
      {R"({"schema":1,"version":"1","files":[{"path":"BrightfoldLauncher.exe.","size":1,"sha256":")" +
           sha + R"("}]})",
       "manifest intenta actualizar archivo protegido: BrightfoldLauncher.exe.\n"},
      // A hostile server's terminal escapes (the window's title, a cleared
      // screen) and a line feed that would forge a second path in the list:
      // refused, and shown escaped.
      {R"({"schema":1,"version":"1","files":[{"path":"Data/x\u001b]0;owned\u0007\u001b[2J.dat","size":1,"sha256":")" +
           sha + R"("}]})",
       "archivo 1: ruta con caracteres de control no permitida: "
       "Data/x\\x1b]0;owned\\x07\\x1b[2J.dat\n"},
      {R"({"schema":1,"version":"1","files":[{"path":"StartGame.exe","size":1,"sha256":")" + sha +
           R"("},{"path":"a.dat\nBrightfoldLauncher.exe","size":1,"sha256":")" + sha + R"("}]})",
       "archivo 2: ruta con caracteres de control no permitida: a.dat\\nBrightfoldLauncher.exe\n"},
  };
  for (const auto& c : cases) {
    RunResult r = RunTool({"verify", client_.path(), "--manifest", work_.Write("m.json", c.manifest)});
    EXPECT_EQ(r.exit_code, 2) << c.manifest;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Two JSON values back to back: anything after the first value makes the manifest invalid. Only
  // the message prefix is checked.
  RunResult extra = RunTool({"verify", client_.path(), "--manifest",
                          work_.Write("m.json", R"({"schema":1,"version":"1"} {})")});
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_TRUE(extra.err.starts_with("manifest JSON inválido: ")) << extra.err;
  // verify with no --manifest at all is also exit 2.
  EXPECT_EQ(RunTool({"verify", client_.path()}).exit_code, 2);
}

// The manifest is fetched from a URL rather than read from a file, and the files come from the
// client folder served under /files.
TEST_F(PatchCommandsTest, SyncRepairsADriftedCopyFromAServer) {
  std::string manifest_text = ReadAll(Publish());
  TestServer server;
  // Serves client_'s files at /files/<path>, so each manifest path maps straight onto a URL.
  server.server().set_mount_point("/files", client_.path());
  server.server().Get("/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest_text, "application/json");
  });
  server.Start();

  // The player's copy differs in two ways the manifest covers (one byte of Data/Item.dat, and
  // empty.dat absent) and holds one file it does not list.
  TempDir player;
  player.Write("StartGame.exe", "game binary");
  std::string item(300000, 'i');
  item[5] = 'X';
  player.Write("Data/Item.dat", item);
  player.Write("Data/Local/Text es.txt", "hola");
  player.Write("extra.txt", "not in the manifest: left alone");
  RunResult before = RunTool({"verify", player.path(), "--manifest", server.URL("/manifest.json")});
  EXPECT_EQ(before.exit_code, 1) << before.err;
  // extra.txt is not reported, because verify checks only what the manifest lists.
  EXPECT_EQ(before.out, "Data/Item.dat\nempty.dat\n");

  // Here --files-base has no trailing slash, yet the files are still fetched from below /files.
  RunResult sync = RunTool({"sync", player.path(), "--manifest", server.URL("/manifest.json"),
                         "--files-base", server.URL("/files")});
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  // 300,000 bytes, written as the launcher's window writes sizes.
  EXPECT_EQ(sync.out, "sync: 4 files checked, 2 fetched, 293.0 KB, 293.0 KB transferred, 0 fell back\n");
  EXPECT_EQ(ReadAll(player.File("Data/Item.dat")), std::string(300000, 'i'));
  EXPECT_EQ(ReadAll(player.File("empty.dat")), "");
  EXPECT_EQ(ReadAll(player.File("extra.txt")), "not in the manifest: left alone");
  // A completed sync leaves neither a temporary download nor a backup beside the repaired file.
  EXPECT_FALSE(common::os::Exists(player.File("Data/Item.dat.brightfold.tmp")));
  EXPECT_FALSE(common::os::Exists(player.File("Data/Item.dat.brightfold.bak")));
  RunResult after = RunTool({"verify", player.path(), "--manifest", server.URL("/manifest.json")});
  // After the sync, verify over the same URL finds nothing to report.
  EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
}

// With --api, a --manifest that names no file is an address on the CMS,
// resolved as the launcher resolves the payload's manifest_url (below the
// prefix of an api_url under /sub), as --files-base is; a file that exists
// stays a file.
TEST_F(PatchCommandsTest, ARelativeManifestIsResolvedOnTheCms) {
  // The published manifest is served below /sub, so resolving a relative --manifest has to keep
  // the api URL's /sub prefix.
  const std::string published = ReadAll(Publish());
  TestServer server;
  server.server().set_mount_point("/sub/patch/files", client_.path());
  server.server().Get("/sub/patch/manifest.json",
                      [&](const httplib::Request&, httplib::Response& res) {
                        res.set_content(published, "application/json");
                      });
  server.Start();
  // Worked: with this api, "/patch/manifest.json" becomes server.URL("/sub/patch/manifest.json"),
  // as the first case's standard error shows.
  const std::string api = server.URL("/sub/api/v1/launcher");
  // Lists a file the client lacks: a verify that read it names that file.
  const std::string local = work_.Write(
      "local.json", R"({"schema":1,"version":"1","files":[{"path":"missing.dat","size":1,"sha256":")" +
                        common::Sha256Hex("x") + R"("}]})");
  // code is the expected exit status. An empty err always matches, because finding an empty string
  // succeeds at position 0.
  const struct {
    const char* name;
    std::string manifest;
    bool with_api;
    int code;
    std::string out;
    std::string err;  // a part of standard error
  } cases[] = {
      {"a path on the CMS", "/patch/manifest.json", true, 0, "verify: 4 files checked, 0 differ\n",
       "manifest: " + server.URL("/sub/patch/manifest.json") + "\n"},
      {"a path the CMS does not serve", "/patch/other.json", true, 2, "",
       "manifest: " + server.URL("/sub/patch/other.json") + "\nmanifest respondió HTTP 404\n"},
      {"a file that exists", local, true, 1, "missing.dat\n", ""},
      {"a path without --api is a file", "/patch/manifest.json", false, 2, "",
       "/patch/manifest.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"verify", client_.path(), "--manifest", c.manifest};
    // Only the cases marked with_api pass --api. Without it, the last case's same text is taken as
    // a local file path and fails with exit 2.
    if (c.with_api) args.insert(args.end(), {"--api", api});
    RunResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The existing-file case has an empty err, so it checks only the exit code and the output.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // A sync into an empty folder with both --manifest and --files-base given relative to the api:
  // the files come from /sub/patch/files/ and Text es.txt arrives with its contents.
  TempDir player;
  RunResult sync = RunTool({"sync", player.path(), "--api", api, "--manifest",
                            "/patch/manifest.json", "--files-base", "/patch/files/"});
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  EXPECT_EQ(ReadAll(player.File("Data/Local/Text es.txt")), "hola");
}

// The server has no routes, so every file download answers 404.
TEST_F(PatchCommandsTest, SyncReportsAFailedDownloadLikeThePatchRun) {
  std::string manifest = Publish();
  TestServer server;
  server.Start();
  TempDir player;
  RunResult sync = RunTool({"sync", player.path(), "--manifest", manifest, "--files-base",
                         server.URL("/nothing/")});
  EXPECT_EQ(sync.exit_code, 2);
  // The URL carries an mv query whose value this test does not predict.
  const std::string url = server.URL("/nothing/Data/Item.dat?mv=");
  // Failed downloads are retried, and attempts 2 and 3 of 3 are each reported.
  EXPECT_TRUE(sync.err.find("retry 2/3 Data/Item.dat\n") != std::string::npos) << sync.err;
  EXPECT_TRUE(sync.err.find("retry 3/3 Data/Item.dat\n") != std::string::npos) << sync.err;
  const std::string last = "Falló la descarga de Data/Item.dat\nURL: " + url;
  // rfind locates the final report, after any earlier attempt's lines.
  size_t at = sync.err.rfind(last);
  ASSERT_NE(at, std::string::npos) << sync.err;
  // The 16 characters after "?mv=" in the URL line are taken as printed, so the last line must
  // name the same URL with the same value and end in that 404.
  EXPECT_TRUE(sync.err.ends_with(": HTTP 404 en " + server.URL("/nothing/Data/Item.dat?mv=") +
                                 sync.err.substr(at + last.size(), 16) + "\n"))
      << sync.err;
  // A failed download leaves no temporary file behind.
  EXPECT_FALSE(common::os::Exists(player.File("Data/Item.dat.brightfold.tmp")));
}

// Sizes that add up past 2^63 - 1 bytes: refused before anything is summed,
// so the run's byte count never overflows (the sanitizer build checks that).
TEST_F(PatchCommandsTest, SyncRefusesSizesThatDoNotAddUp) {
  const std::string sha(64, '0');
  // Each size is 4611686018427387904 = 2^62. Two of them add to 2^63, one more than the largest
  // int64_t.
  const std::string manifest = work_.Write(
      "m.json", R"({"schema":1,"version":"1","files":[{"path":"a","size":4611686018427387904,"sha256":")" +
                    sha + R"("},{"path":"b","size":4611686018427387904,"sha256":")" + sha + R"("}]})");
  TempDir player;
  // The files base is never contacted: standard error holds only the size refusal.
  RunResult r = RunTool({"sync", player.path(), "--manifest", manifest, "--files-base",
                         "http://127.0.0.1:9/"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "tamaño total del manifest fuera de rango\n");
}

}  // namespace
