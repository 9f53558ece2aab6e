// A server that misbehaves during a patch run: every way a response can go
// wrong ends the run with an error that names what failed, and leaves the
// client folder as it was (the same files, byte for byte, and nothing more).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/os/fs_path.h"
#include "common/patcher/leftover_record.h"
#include "common/patcher/manifest.h"
#include "common/patcher/partial_download.h"
#include "launcher/run/patch_run.h"
#include "launcher/run/self_update_flow.h"
#include "launcher/state/patch_state.h"
#include "support/launcher_fixture.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::ExecutableFileName;
using testing_support::LauncherFixture;
using testing_support::PublishLauncher;
using testing_support::ReadAll;
using testing_support::SiblingProgram;
using testing_support::StandInCms;

// The readme the CMS publishes once the client is current, so each run has
// exactly one file to fetch.
const std::string kNewReadme = "Readme of the next patch, forty bytes..\n";
// Every row's fault is placed on this path; the redirect row serves the same path from a second
// server.
const std::string kReadmePath = "/patch/files/Readme.txt";
// A sign-in page of the kind a captive portal returns. It is not JSON, so it fails where the
// payload or a manifest is parsed. It is longer than the 40-byte readme, so as a file body it
// fails the size check.
const std::string kPortal =
    "<!DOCTYPE html><html><head><title>Wi-Fi</title></head>"
    "<body><form>Sign in to continue</form></body></html>";

// Every file of the folder with its content; the UI log grows with every run
// and is left out.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // A std::map keeps its keys sorted, so two snapshots compare equal whenever they hold the same
  // path/content pairs, whatever order the directory walk took.
  std::map<std::string, std::string> out;
  // The walk goes into subfolders, but only regular files are recorded. An empty folder left
  // behind would not show up in the comparison.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::u8path(dir))) {
    if (!entry.is_regular_file()) continue;
    std::string rel =
        common::os::PathToUtf8(entry.path().lexically_relative(std::filesystem::u8path(dir)));
    // Separators are turned to forward slashes so keys on Windows match the names the test writes,
    // such as "Readme.txt.brightfold.tmp".
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // The run's own notes: its log, and where it may leave working files.
    if (rel == "BrightfoldLauncher_ui.log" || rel == common::kPatchLeftoversFileName) continue;
    out[rel] = ReadAll(common::os::PathToUtf8(entry.path()));
  }
  return out;
}

// This is where PublishLauncher's executable is served, under the platform's executable name; the
// launcher rows put their faults here.
std::string LauncherFilePath() { return "/launcher/files/" + ExecutableFileName("BrightfoldLauncher"); }

// Each row drives one faulted run of the test below. Its strings are matched against LastError,
// the single message box and the UI log.
struct Row {
  const char* name;
  // Sets the fault; may start servers kept in others for the run.
  std::function<void(LauncherFixture&, std::vector<std::unique_ptr<StandInCms>>& others)> setup;
  const char* last_error_start;  // nullptr: the run succeeds with the new readme
  const char* cause;             // part of LastError that says why
  const char* log_line;
  std::chrono::seconds limit{30};  // the run returns within this
  // Bytes of the new file a cut download keeps beside it for the next run
  // (with its record), and nothing else.
  size_t kept = 0;
};

// A failed ASSERT here returns only from this helper. The row's run still goes on, and its
// expectations then fail as well, showing the spec that was refused.
void FileFault(LauncherFixture& f, const std::string& spec) {
  ASSERT_TRUE(f.cms.Fault(kReadmePath, spec)) << spec;
}

// The test child is read once here. The launcher rows capture it by value, so their lambdas stay
// valid after Rows returns.
std::vector<Row> Rows() {
  const std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
  // truncate=20 cuts the 40-byte readme in half. kept=20 expects those 20 bytes in a .tmp file,
  // with a record beside it.
  return {
      {"connection cut at half the body", [](auto& f, auto&) { FileFault(f, "truncate=20"); },
       "Falló la descarga de Readme.txt\nURL: ", "GET \"http://127.0.0.1:", "PATCH ERROR: Falló la descarga de Readme.txt",
       std::chrono::seconds(30), 20},
      {"body longer than the manifest's size", [](auto& f, auto&) { FileFault(f, "oversize=10"); },
       "Falló la descarga de Readme.txt\nURL: ", "descarga mayor al tamaño del manifest", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"endless body", [](auto& f, auto&) { FileFault(f, "endless"); },
       "Falló la descarga de Readme.txt\nURL: ", "descarga mayor al tamaño del manifest", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"one byte flipped", [](auto& f, auto&) { FileFault(f, "flip=3"); },
       "Falló la descarga de Readme.txt\nURL: ", "SHA-256 inválido", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"manifest trickling one byte per second",
       [](auto& f, auto&) { ASSERT_TRUE(f.cms.Fault("/patch/manifest.json", "trickle=1000")); },
       "", "", "PATCH ERROR manifest: ", std::chrono::seconds(10)},
      {"captive portal instead of the payload",
       [](auto& f, auto&) { ASSERT_TRUE(f.cms.Fault("/api/v1/launcher", "body=" + kPortal)); },
       "JSON inválido: ",
       "", "PATCH ERROR CMS: "},
      {"captive portal instead of the manifest",
       [](auto& f, auto&) { ASSERT_TRUE(f.cms.Fault("/patch/manifest.json", "body=" + kPortal)); },
       "manifest JSON inválido: ", "", "PATCH ERROR manifest: "},
      {"captive portal instead of a file", [](auto& f, auto&) { FileFault(f, "body=" + kPortal); },
       "Falló la descarga de Readme.txt\nURL: ", "descarga mayor al tamaño del manifest", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"file not found", [](auto& f, auto&) { FileFault(f, "status=404"); },
       "Falló la descarga de Readme.txt\nURL: ", "HTTP 404 en http://127.0.0.1:", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"server error", [](auto& f, auto&) { FileFault(f, "status=500"); },
       "Falló la descarga de Readme.txt\nURL: ", "HTTP 500 en http://127.0.0.1:", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"redirect loop", [](auto& f, auto&) { FileFault(f, "redirect-loop"); },
       "Falló la descarga de Readme.txt\nURL: ", "", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"redirect to a host where nothing listens",
       [](auto& f, auto&) { FileFault(f, "redirect=http://127.0.0.2:1/patch/files/Readme.txt"); },
       "Falló la descarga de Readme.txt\nURL: ", "127.0.0.2", "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"redirect to another server with the same file",
       [](auto& f, auto& others) {
         // The second server is moved into others at the end of this lambda, so it keeps serving
         // until the run is over.
         auto other = std::make_unique<StandInCms>();
         ASSERT_TRUE(other->ready()) << other->failure();
         // The redirect target holds the same bytes as the manifest entry, so size and digest
         // match and the row expects success.
         std::ofstream(std::filesystem::u8path(other->site() + "/client/Readme.txt"),
                       std::ios::binary)
             << kNewReadme;
         FileFault(f, "redirect=" + other->URL(kReadmePath));
         others.push_back(std::move(other));
       },
       nullptr, "", "PATCH OK version=2026.12.1 files=1 "},
      {"launcher download cut at half",
       [child](auto& f, auto&) {
         PublishLauncher(f, child + "new", "1.4.0");
         // The published launcher is the child plus "new", so half the child's size cuts the
         // download partway through.
         ASSERT_TRUE(f.cms.Fault(LauncherFilePath(), "truncate=" + std::to_string(child.size() / 2)));
       },
       "falló la descarga del launcher 1.4.0: ", "", "SELFUPDATE ERROR: "},
      {"launcher download with one byte flipped",
       [child](auto& f, auto&) {
         PublishLauncher(f, child + "new", "1.4.0");
         // A single changed byte keeps the size but breaks the digest, which is why the error
         // names the SHA-256 check.
         ASSERT_TRUE(f.cms.Fault(LauncherFilePath(), "flip=100"));
       },
       "falló la descarga del launcher 1.4.0: launcher SHA-256 incorrecto: ", "", "SELFUPDATE ERROR: "},
      {"launcher without the native executable signature",
       [](auto& f, auto&) {
         // A manifest whose size and digest match a page, not a program.
         const std::string page = ReadAll(f.cms.site() + "/pages/shop.html");
         // Launcher updates are switched on without PublishLauncher, so the only launcher manifest
         // is the hand-built one served below.
         f.EditPayload([](Value& p) { p["launcher_update"]["enabled"] = true; });
         Value m = {{"schema", 1},
                    {"version", "1.4.0"},
                    {"file_url", "/pages/shop.html"},
                    {"size", page.size()},
                    {"sha256", common::Sha256Hex(page)}};
         ASSERT_TRUE(f.cms.Fault("/launcher/manifest.json", "body=" + m.dump()));
       },
       "falló la descarga del launcher 1.4.0: launcher descargado no es un ejecutable ", "",
       "SELFUPDATE ERROR: "},
      {"captive portal instead of the launcher manifest",
       [child](auto& f, auto&) {
         // A real launcher is published first, so the portal page replaces a manifest that would
         // otherwise be read.
         PublishLauncher(f, child + "new", "1.4.0");
         ASSERT_TRUE(f.cms.Fault("/launcher/manifest.json", "body=" + kPortal));
       },
       "no se pudo leer el manifest del launcher: launcher update manifest JSON inválido: ", "",
       "SELFUPDATE ERROR: "},
  };
}

TEST(ServerFaultsTest, EachFaultEndsTheRunWithItsErrorAndLeavesTheClientAsItWas) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // A short limit so a trickle ends the run in seconds.
    LauncherFixture f([](common::Config& c) { c.RequestTimeoutSeconds = 3; });
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    f.EditPayload([](Value& p) { p["access"]["status"] = ""; });  // updates required
    const std::string old_exe = f.dir().Write("BrightfoldLauncher.exe", "the old launcher");
    // A first run without any fault brings the client current. The gate must be ready before a
    // fault is set, or a failure could not be told apart from a setup problem.
    runPatchUpdate(*f.ctx, false);
    ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    // The client's readme differs from the one published next, so the faulted run has exactly one
    // file to fetch.
    f.dir().Write("Readme.txt", "the readme the client has\n");
    {
      // The braces close the stream, so the new readme is on disk before the snapshot and the run.
      std::ofstream(std::filesystem::u8path(f.cms.site() + "/client/Readme.txt"), std::ios::binary)
          << kNewReadme;
    }
    // The snapshot is taken after all files are in place but before the fault, so it is what every
    // failing row must leave behind.
    const auto before = Snapshot(f.dir().path());

    // others is declared outside setup so servers started there outlive the run.
    std::vector<std::unique_ptr<StandInCms>> others;
    row.setup(f, others);
    // Only the faulted run is timed. With a request timeout of 3 seconds, the trickling manifest
    // must end within its 10-second limit.
    const auto start = std::chrono::steady_clock::now();
    runPatchUpdate(*f.ctx, true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, row.limit);

    patchUIState s = f.ctx->patch.snapshot();
    auto boxes = f.window.boxes();
    // Success or failure, each run shows exactly one message box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(f.Log().find(row.log_line), std::string::npos) << f.Log();
    // A success adds the new readme and the installed-manifest record to the earlier snapshot; a
    // failure expects the snapshot unchanged.
    auto expected = before;
    if (row.last_error_start == nullptr) {
      EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
      EXPECT_EQ(s.LastError, "");
      expected["Readme.txt"] = kNewReadme;
      // The record of the manifest installed follows the client; a failed
      // run leaves it as it was.
      auto installed = common::DecodePatchManifest(ReadAll(f.ctx->layout.InstalledManifest));
      ASSERT_TRUE(installed) << installed.error().message();
      EXPECT_TRUE(std::any_of(installed->Files.begin(), installed->Files.end(), [](const auto& e) {
        return e.Path == "Readme.txt" && e.SHA256 == common::Sha256Hex(kNewReadme);
      }));
      // Its content is taken from disk, so the comparison only checks that this record exists and
      // that no other file changed.
      expected["BrightfoldInstalled.json"] = ReadAll(f.ctx->layout.InstalledManifest);
    } else {
      // After a failed run the gate stays blocked; the first run left it ready.
      EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
      EXPECT_FALSE(s.LastError.empty());
      EXPECT_TRUE(s.LastError.starts_with(row.last_error_start)) << s.LastError;
      EXPECT_NE(s.LastError.find(row.cause), std::string::npos) << s.LastError;
      // The message box must carry the full LastError, not just its start.
      EXPECT_NE(boxes[0].text.find(s.LastError), std::string::npos) << boxes[0].text;
    }
    auto after = Snapshot(f.dir().path());
    // Only the cut-download row keeps bytes. The .tmp must hold exactly the first 20 bytes, and
    // the record must belong to Readme.txt with size 40 and kNewReadme's digest at offset 20. The
    // record's bytes are checked this way and then dropped from the comparison.
    if (row.kept > 0) {
      expected["Readme.txt.brightfold.tmp"] = kNewReadme.substr(0, row.kept);
      auto record = common::DecodePartialRecord(after["Readme.txt.brightfold.part"]);
      ASSERT_TRUE(record) << after["Readme.txt.brightfold.part"];
      EXPECT_TRUE(common::PartialBelongsTo(
          *record, {"Readme.txt", static_cast<int64_t>(kNewReadme.size()), common::Sha256Hex(kNewReadme)},
          static_cast<int64_t>(row.kept)));
      after.erase("Readme.txt.brightfold.part");
    }
    // Equality here means nothing was added, removed or altered beyond what the row allows.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ReadAll(old_exe), "the old launcher");
    // No row, the launcher ones included, may leave a staged launcher beside the old executable.
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::u8path(old_exe + std::string(kSelfUpdateStagedSuffix))));
    // The exit code stays at -1 in every row, as in runs without a hand-over.
    EXPECT_EQ(f.window.exit_code.load(), -1);
  }
}

}  // namespace
}  // namespace launcher
