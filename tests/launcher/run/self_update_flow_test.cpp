// The running launcher's half of the self-update, in process for its
// refusals and as whole processes for the hand-over.

#include "launcher/run/self_update_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/cms/payload.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/process.h"
#include "support/launcher_fixture.h"
#include "support/scoped_env.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/wait.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::ExecutableFileName;
using testing_support::FetchedPayload;
using testing_support::LauncherFixture;
using testing_support::NewSigningKey;
using testing_support::PublishLauncher;
using testing_support::RefusedDocuments;
using testing_support::RequireSignatures;
using testing_support::SignSite;
using testing_support::ReadAll;
using testing_support::RunProgram;
using testing_support::SiblingProgram;
using testing_support::WaitUntil;

TEST(SelfUpdateFlowTest, NoHandOverWhenDisabledCurrentOrRefused) {
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  struct Case {
    const char* name;
    std::function<void(LauncherFixture&)> setup;
    const char* error;     // nullptr: success without a hand-over
    const char* log_line;  // in the UI log
  };
  const Case cases[] = {
      {"disabled", [](LauncherFixture&) {}, nullptr, "SELFUPDATE disabled"},
      {"published version is the running one",
       [&](LauncherFixture& f) { PublishLauncher(f, child + "new", "1.3.1.0"); }, nullptr,
       "SELFUPDATE current launcher is up to date"},
      {"the same version and digest handed over to today",
       [&](LauncherFixture& f) {
         PublishLauncher(f, child + "new", "1.4.0");
         f.dir().Write("BrightfoldSelfUpdate.json",
                       Value{{"version", "1.4.0"},
                             {"sha256", common::Sha256Hex(child + "new")},
                             {"day", "2026-12-01"}}  // the test clock's day
                           .dump());
       },
       nullptr, "SELFUPDATE version=1.4.0 sha="},
      {"blank manifest address",
       [](LauncherFixture& f) {
         f.EditPayload([](Value& p) {
           p["launcher_update"]["enabled"] = true;
           p["launcher_update"]["manifest_url"] = " ";
         });
       },
       "autoactualización habilitada pero manifest_url está vacío", nullptr},
      {"manifest missing",
       [](LauncherFixture& f) { f.EditPayload([](Value& p) { p["launcher_update"]["enabled"] = true; }); },
       "no se pudo leer el manifest del launcher: launcher update manifest HTTP ", nullptr},
      {"download cut short",
       [&](LauncherFixture& f) {
         PublishLauncher(f, child + "new", "1.4.0");
         f.cms.Fault("/launcher/files/" + ExecutableFileName("BrightfoldLauncher"),
                     "truncate=100");
       },
       "falló la descarga del launcher 1.4.0: ", "SELFUPDATE download <- "},
      {"not an executable of this platform",
       [](LauncherFixture& f) {
         // A manifest whose size and digest match a page, not a program.
         const std::string page = ReadAll(f.cms.site() + "/pages/shop.html");
         f.EditPayload([](Value& p) { p["launcher_update"]["enabled"] = true; });
         Value m = {{"schema", 1},           {"version", "1.4.0"},
                    {"file_url", "/pages/shop.html"}, {"size", page.size()},
                    {"sha256", common::Sha256Hex(page)}};
         f.cms.Fault("/launcher/manifest.json", "body=" + m.dump());
       },
       "falló la descarga del launcher 1.4.0: launcher descargado no es un ejecutable", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    const std::string old_exe = f.dir().Write("BrightfoldLauncher.exe", "the old launcher");
    c.setup(f);
    auto client = common::http::NewClient(std::nullopt);
    auto st = maybeSelfUpdate(*f.ctx, *client, FetchedPayload(f));
    if (c.error == nullptr) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_TRUE(st.error().message().starts_with(c.error)) << st.error().message();
    }
    if (c.log_line != nullptr) {
      EXPECT_NE(f.Log().find(c.log_line), std::string::npos) << f.Log();
    }
    EXPECT_EQ(ReadAll(old_exe), "the old launcher");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(old_exe + ".brightfold.new")));
    EXPECT_EQ(f.window.exit_code.load(), -1);
  }
}

// A folder where one of the self-update's files goes (the staged download,
// the old launcher's backup, the record of hand-overs), as a manifest that
// used the name as a folder left it: an empty one is removed and the update
// goes on; one with something in it is left, the update is given up with
// a Spanish error naming it, and the run goes on to the patch instead of
// ending there at every start.
TEST(SelfUpdateFlowTest, AFolderWhereAnUpdateFileGoes) {
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  for (const char* name : {"BrightfoldLauncher.exe.brightfold.new",
                           "BrightfoldLauncher.exe.brightfold.old", "BrightfoldSelfUpdate.json"}) {
    for (bool empty : {true, false}) {
      SCOPED_TRACE(std::string(name) + (empty ? ", empty" : ", holding a file"));
      LauncherFixture f;
      ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
      // Not a program: the hand-over stops at starting the helper.
      f.dir().Write("BrightfoldLauncher.exe", "the old launcher");
      PublishLauncher(f, child + "new", "1.4.0");
      const std::string folder = f.dir().File(name);
      if (empty) {
        ASSERT_TRUE(common::os::MakeDirs(folder));
      } else {
        f.dir().Write(std::string(name) + "/x", "planted");
      }
      auto client = common::http::NewClient(std::nullopt);
      auto st = maybeSelfUpdate(*f.ctx, *client, FetchedPayload(f));
      const int downloads =
          f.cms.Counters()["/launcher/files/" + ExecutableFileName("BrightfoldLauncher")];
      if (empty) {
        EXPECT_TRUE(!st && st.error().message().starts_with(
                               "no se pudo iniciar helper de actualización"))
            << (st ? "no error" : st.error().message());
        EXPECT_EQ(downloads, 1);
        EXPECT_FALSE(common::os::Exists(folder));
      } else {
        EXPECT_TRUE(st) << st.error().message();
        EXPECT_NE(f.Log().find("SELFUPDATE skipped: no se puede preparar la actualización del "
                               "launcher: hay una carpeta en " +
                               folder + ", donde el launcher guarda un archivo propio"),
                  std::string::npos)
            << f.Log();
        EXPECT_EQ(downloads, 0);
        EXPECT_EQ(ReadAll(f.dir().File(std::string(name) + "/x")), "planted");
      }
      EXPECT_EQ(ReadAll(f.dir().File("BrightfoldLauncher.exe")), "the old launcher");
      EXPECT_EQ(f.window.exit_code.load(), -1);
    }
  }
}

// This very build published under a higher label: handing over would start
// the same build, which would ask the same question again, about once a
// second for ever. Nothing is downloaded.
TEST(SelfUpdateFlowTest, ThisVeryBuildPublishedAsNewerIsNotInstalled) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  const std::string build = ReadAll(SiblingProgram("brightfold_test_child")) + "\nthis build\n";
  const std::string exe = f.dir().Write("BrightfoldLauncher.exe", build);
  PublishLauncher(f, build, "1.5.0");
  auto client = common::http::NewClient(std::nullopt);
  auto st = maybeSelfUpdate(*f.ctx, *client, FetchedPayload(f));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_NE(f.Log().find("SELFUPDATE published launcher 1.5.0 is this build"), std::string::npos)
      << f.Log();
  EXPECT_EQ(f.window.exit_code.load(), -1);
  EXPECT_EQ(ReadAll(exe), build);
  for (const auto& [path, count] : f.cms.Counters()) {
    EXPECT_FALSE(path.starts_with("/launcher/files/")) << path;
  }
}

// Helper copies of earlier updates stay in the temporary folder (removal at
// the next restart needs administrator rights): a launcher removes those of
// launchers that have ended, and nothing else.
TEST(SelfUpdateFlowTest, StaleHelperCopiesAreRemovedAtStart) {
  LauncherFixture f;
  testing_support::TempDir temp;
  testing_support::ScopedEnv env;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.Set(name, temp.path());
  ASSERT_EQ(common::os::TempDirectory(), temp.path());
  const std::string own = "BrightfoldUpdater_" + std::to_string(common::os::CurrentProcessId()) +
                          "_1765843200000000000.exe";
  const std::string stale = "BrightfoldUpdater_999999999_1765843200000000000.exe";
  const std::vector<std::string> kept = {own, "BrightfoldUpdater_x_1.exe",
                                         "BrightfoldUpdater_999999999_.exe", "Other_1_2.exe",
                                         "BrightfoldUpdater_999999999_1.exe.txt"};
  temp.Write(stale, "old helper");
  for (const std::string& name : kept) temp.Write(name, "keep");
  removeStaleHelperCopies(*f.ctx);
  EXPECT_FALSE(common::os::Exists(temp.File(stale)));
  for (const std::string& name : kept) EXPECT_TRUE(common::os::Exists(temp.File(name))) << name;
  EXPECT_NE(f.Log().find("SELFUPDATE removed stale helper copy "), std::string::npos) << f.Log();
}

// An old launcher at 1.3.1 in the fixture's folder (a copy of the test
// child) running the self-update flow against the fixture's CMS, with extra
// words after the address, handing over (exit 0); returns its path.
std::string RunOldLauncher(LauncherFixture& f, const std::string& content,
                           const std::vector<std::string>& extra) {
  const std::string old_exe = f.dir().Write(ExecutableFileName("BrightfoldLauncher"), content);
  EXPECT_TRUE(common::os::MakeExecutable(old_exe));
  std::vector<std::string> args = {"self-update", f.cms.APIURL()};
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = RunProgram(old_exe, args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return old_exe;
}

// The helper's work seen from outside: new_launcher now sits in old_exe's
// place and is the program that ran (its marker holds its own digest).
void ExpectNewLauncherRuns(LauncherFixture& f, const std::string& old_exe,
                           const std::string& new_launcher) {
  const std::string marker = f.dir().File("launched.marker");
  ASSERT_TRUE(WaitUntil([&] { return common::os::Exists(marker); }, std::chrono::seconds(60)))
      << f.Log();
  EXPECT_EQ(ReadAll(marker), common::Sha256Hex(new_launcher));
  EXPECT_EQ(ReadAll(old_exe), new_launcher);
}

// The whole hand-over with real processes: an old launcher at 1.3.1 finds
// 1.4.0 published, downloads it, starts a helper copy of itself and exits;
// the helper swaps the files and starts the new launcher, which leaves a
// marker holding its own digest.
TEST(SelfUpdateFlowTest, OldLauncherHandsOverAndTheNewOneRuns) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  ASSERT_NE(child, "<missing>");
  const std::string new_launcher = child + "\nnew launcher 1.4.0\n";
  PublishLauncher(f, new_launcher, "1.4.0");

  const std::string old_exe = RunOldLauncher(f, child + "\nold launcher\n", {});
  ExpectNewLauncherRuns(f, old_exe, new_launcher);
  auto record = common::json::Parse(ReadAll(f.dir().File("BrightfoldSelfUpdate.json")));
  ASSERT_TRUE(record) << "the hand-over is recorded";
  EXPECT_EQ((*record)["version"], "1.4.0");
  EXPECT_EQ((*record)["sha256"], common::Sha256Hex(new_launcher));
  std::string log = f.Log();
  for (const char* line : {"SELFUPDATE manifest version=1.4.0", "SELFUPDATE helper started; exiting",
                           "SELFUPDATE helper begin", "SELFUPDATE helper success"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(old_exe + ".brightfold.new")));
}

// A launcher that holds a key takes a launcher manifest only as a signed
// launcher-update document of that key: nothing is downloaded, staged or
// handed over otherwise, a patch manifest served in its place included.
TEST(SelfUpdateFlowTest, ManifestWithoutAValidSignatureIsRefused) {
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  const common::PrivateKey key = NewSigningKey();
  for (const auto& c : RefusedDocuments(key, NewSigningKey())) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    const std::string old_exe = f.dir().Write("BrightfoldLauncher.exe", "the old launcher");
    PublishLauncher(f, child + "new", "1.4.0");
    SignSite(f.cms, key);
    RequireSignatures(f, key);
    c.setup(f.cms, "/launcher/manifest.json");
    auto client = common::http::NewClient(std::nullopt);
    auto st = maybeSelfUpdate(*f.ctx, *client, FetchedPayload(f));
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().message().starts_with(
        "no se pudo leer el manifest del launcher: launcher update manifest rechazado: "))
        << st.error().message();
    EXPECT_NE(st.error().message().find(c.message), std::string::npos) << st.error().message();
    EXPECT_EQ(ReadAll(old_exe), "the old launcher");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(old_exe + ".brightfold.new")));
    EXPECT_EQ(f.window.exit_code.load(), -1);
    for (const auto& [path, count] : f.cms.Counters()) {
      EXPECT_FALSE(path.starts_with("/launcher/files/")) << path;
    }
    EXPECT_FALSE(common::os::Exists(f.ctx->layout.SignedState));
  }
}

// Whole processes again, with a key: the operator's signed build is taken;
// a different build that the CMS describes with its true digest, but cannot
// sign with the operator's key, is not.
TEST(SelfUpdateFlowTest, SignedBuildHandsOverAndAnUnsignedReplacementKeepsTheOldLauncher) {
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  ASSERT_NE(child, "<missing>");
  const common::PrivateKey key = NewSigningKey();
  const std::string public_key = common::FormatPublicKey(common::PublicKeyOf(key));
  {
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    const std::string new_launcher = child + "\nsigned launcher 1.4.0\n";
    PublishLauncher(f, new_launcher, "1.4.0");
    SignSite(f.cms, key);
    const std::string old_exe = RunOldLauncher(f, child + "\nold launcher\n", {public_key});
    ExpectNewLauncherRuns(f, old_exe, new_launcher);
  }
  struct Case {
    const char* name;
    bool signed_by_another_key;  // else the site signs nothing
  };
  for (const Case& c : {Case{"signed by another key", true}, Case{"not signed", false}}) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    PublishLauncher(f, child + "\nsomeone else's launcher 1.4.0\n", "1.4.0");
    if (c.signed_by_another_key) SignSite(f.cms, NewSigningKey());
    const std::string old_launcher = child + "\nold launcher\n";
    const std::string old_exe = f.dir().Write(ExecutableFileName("BrightfoldLauncher"), old_launcher);
    ASSERT_TRUE(common::os::MakeExecutable(old_exe));
    auto r = RunProgram(old_exe, {"self-update", f.cms.APIURL(), public_key});
    EXPECT_EQ(r.exit_code, 4) << r.err;  // the flow's error, no hand-over
    EXPECT_EQ(ReadAll(old_exe), old_launcher);
    EXPECT_FALSE(common::os::Exists(f.dir().File("launched.marker")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(old_exe + ".brightfold.new")));
    EXPECT_NE(f.Log().find("SELFUPDATE check current=1.3.1"), std::string::npos) << f.Log();
    EXPECT_EQ(f.Log().find("SELFUPDATE manifest version="), std::string::npos) << f.Log();
    for (const auto& [path, count] : f.cms.Counters()) {
      EXPECT_FALSE(path.starts_with("/launcher/files/")) << path;
    }
  }
}

}  // namespace
}  // namespace launcher
