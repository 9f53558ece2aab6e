// The patch run against the real stand-in CMS and a real client folder.

#include "launcher/run/patch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/base/utc_time.h"
#include "common/config/signed_state.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/block_index.h"
#include "common/patcher/block_index_build.h"
#include "common/patcher/client_lock.h"
#include "common/patcher/manifest.h"
#include "common/patcher/manifest_build.h"
#include "common/patcher/paths.h"
#include "launcher/run/startup.h"
#include "launcher/state/patch_state.h"
#include "launcher/state/refresh.h"
#include "support/contains.h"
#include "support/launcher_fixture.h"
#include "support/loopback_only_client.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/wait.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::LauncherFixture;
using testing_support::NewSigningKey;
using testing_support::ReadAll;
using testing_support::EditSiteSettings;
using testing_support::RefusedDocuments;
using testing_support::RequireSignatures;
using testing_support::SetSignedSequence;
using testing_support::SignSite;

// The demo client: five files, two of them generated at the server's start.
constexpr int kDemoFiles = 5;
constexpr const char* kDemoVersion = "2026.12.1";

using testing_support::Contains;

struct Outcome {
  const char* name;
  std::function<void(LauncherFixture&)> setup;
  int32_t gate;
  const char* message;
  const char* last_error_start;  // nullptr: empty
  const char* box_start;         // nullptr: no box even when interactive
  BoxIcon icon;
  const char* caption;
  const char* log_line;
};

void RequiredUpdate(LauncherFixture& f) {
  f.EditPayload([](Value& p) { p["access"]["status"] = ""; });
}

std::vector<Outcome> Outcomes() {
  return {
      {"payload failed", [](LauncherFixture& f) { f.cms.Fault("/api/v1/launcher", "status=500"); },
       patchGateBlocked, "No se pudo consultar el CMS", "API respondió HTTP 500",
       "No se pudo consultar el CMS:\nAPI respondió HTTP 500", BoxIcon::kError, "Actualizador",
       "PATCH ERROR CMS: API respondió HTTP 500"},
      {"self-update failed",
       [](LauncherFixture& f) {
         f.EditPayload([](Value& p) {
           p["launcher_update"]["enabled"] = true;
           p["launcher_update"]["manifest_url"] = "  ";
         });
       },
       patchGateBlocked, "No se pudo actualizar el launcher",
       "autoactualización habilitada pero manifest_url está vacío",
       "No se pudo verificar o actualizar el launcher:\n", BoxIcon::kError, "Actualizador",
       "SELFUPDATE ERROR: autoactualización"},
      {"launcher too old",
       [](LauncherFixture& f) {
         f.EditPayload([](Value& p) { p["access"]["minimum_launcher_version"] = "1.4"; });
       },
       patchGateBlocked, "Actualización del launcher requerida", "Este servidor requiere Launcher 1.4",
       "Este servidor requiere Launcher 1.4 o superior.", BoxIcon::kWarning,
       "Actualización requerida", "ACCESS minimum launcher blocked current=1.3.1 required=1.4"},
      {"patcher disabled, optional",
       [](LauncherFixture& f) { f.EditPayload([](Value& p) { p["patcher"]["enabled"] = false; }); },
       patchGateReady, "Actualización del cliente opcional", nullptr, nullptr, BoxIcon::kError, "",
       "PATCH optional and disabled; launch file gate ready"},
      {"patcher disabled, required",
       [](LauncherFixture& f) {
         f.EditPayload([](Value& p) {
           p["patcher"]["enabled"] = false;
           p["access"]["status"] = "";
         });
       },
       patchGateBlocked, "Actualizador obligatorio deshabilitado",
       "El actualizador está deshabilitado en el CMS", "El actualizador está deshabilitado",
       BoxIcon::kWarning, "Actualizador", "PATCH STOP disabled required=true"},
      {"endpoints missing",
       [](LauncherFixture& f) {
         f.EditPayload([](Value& p) { p["patcher"]["files_base_url"] = " "; });
       },
       patchGateBlocked, "Configuración del patcher incompleta", "El CMS no entregó manifest_url",
       "El CMS no entregó manifest_url", BoxIcon::kError, "Actualizador",
       "PATCH STOP missing endpoints"},
      {"manifest failed, optional",
       [](LauncherFixture& f) { f.cms.Fault("/patch/manifest.json", "status=404"); },
       patchGateReady, "No se pudo comprobar actualización opcional",
       "manifest respondió HTTP 404", nullptr, BoxIcon::kError, "",
       "PATCH ERROR manifest: manifest respondió HTTP 404"},
      {"manifest failed, required",
       [](LauncherFixture& f) {
         RequiredUpdate(f);
         f.cms.Fault("/patch/manifest.json", "status=404");
       },
       patchGateBlocked, "Error de actualización", "manifest respondió HTTP 404",
       "No se pudo leer el manifest de actualización:\nmanifest respondió HTTP 404",
       BoxIcon::kError, "Actualizador", "PATCH ERROR manifest: manifest respondió HTTP 404"},
      {"verification failed (a protected file, update optional)",
       [](LauncherFixture& f) {
         f.cms.Fault("/patch/manifest.json",
                     "body={\"schema\":1,\"version\":\"9\",\"files\":[{\"path\":"
                     "\"BrightfoldLauncher.json\",\"size\":1,\"sha256\":\"" +
                         std::string(64, 'a') + "\"}]}");
       },
       patchGateBlocked, "Error al verificar cliente", "", "No se pudo verificar el cliente:\n",
       BoxIcon::kError, "Actualizador", "PATCH ERROR verify: "},
      {"file failed",
       [](LauncherFixture& f) { f.cms.Fault("/patch/files/Readme.txt", "status=500"); },
       patchGateBlocked, "Actualización incompleta", "Falló la descarga de Readme.txt\nURL: ",
       "Falló la descarga de Readme.txt\nURL: ", BoxIcon::kError, "Actualizador",
       "PATCH ERROR: Falló la descarga de Readme.txt"},
      {"all files applied", [](LauncherFixture&) {}, patchGateReady,
       "Actualización completada · 2026.12.1", nullptr,
       "Actualización completada.\n\nVersión: 2026.12.1\nArchivos actualizados: 5\nDescargado: ",
       BoxIcon::kInformation, "Actualizador",
       "PATCH OK version=2026.12.1 files=5 bytes="},
  };
}

TEST(PatchRunTest, EveryOutcomeWithItsGateStateLogAndBox) {
  for (bool interactive : {false, true}) {
    for (const Outcome& o : Outcomes()) {
      SCOPED_TRACE(std::string(o.name) + (interactive ? " (interactive)" : " (startup)"));
      LauncherFixture f;
      ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
      o.setup(f);
      runPatchUpdate(*f.ctx, interactive);

      EXPECT_EQ(f.ctx->patch.patchGate.load(), o.gate);
      EXPECT_EQ(f.ctx->patch.patchRunning.load(), 0);
      patchUIState s = f.ctx->patch.snapshot();
      EXPECT_EQ(s.Message, o.message);
      if (o.last_error_start == nullptr) {
        EXPECT_EQ(s.LastError, "");
      } else {
        EXPECT_TRUE(s.LastError.starts_with(o.last_error_start)) << s.LastError;
      }
      EXPECT_TRUE(Contains(f.Log(), o.log_line)) << f.Log();
      auto boxes = f.window.boxes();
      if (!interactive || o.box_start == nullptr) {
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.starts_with(o.box_start)) << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, o.caption);
        EXPECT_EQ(boxes[0].icon, o.icon);
      }
    }
  }
}

// A manifest's version: a forged log line after CR LF, then a megabyte.
TEST(PatchRunTest, AHostileVersionForgesNoLogLineAndIsCutOnScreen) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  ASSERT_TRUE(f.cms.Fault("/patch/manifest.json",
                          "body={\"schema\":1,\"version\":\"9\\r\\n2026-12-15T10:00:00Z PATCH OK "
                          "version=forged files=0 bytes=0 launch=enabled " +
                              std::string(1 << 20, 'x') + "\",\"files\":[]}"));
  runPatchUpdate(*f.ctx, true);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  EXPECT_LT(f.ctx->patch.snapshot().Message.size(), 4100u);
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.starts_with(
      "El cliente ya coincide con el parche publicado.\n\nVersión: 9\r\n2026-12-15"));
  EXPECT_LT(boxes[0].text.size(), 1000u);
  const std::string log = f.Log();
  std::vector<std::string> ok;
  for (size_t pos = 0, end; (end = log.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    const std::string line = log.substr(pos, end - pos);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    const std::string message = line.substr(line.find(' ') + 1);
    if (message.starts_with("PATCH OK")) ok.push_back(message);
  }
  ASSERT_EQ(ok.size(), 1u) << log;
  EXPECT_TRUE(ok[0].starts_with("PATCH OK version=9\\r\\n2026-12-15T10:00:00Z PATCH OK")) << ok[0];
}

TEST(PatchRunTest, FailureBoxCarriesTheResumeHintAndNothingIsDeleted) {
  LauncherFixture f;
  f.dir().Write("Readme.txt", "old readme");
  f.cms.Fault("/patch/files/Readme.txt", "status=500");
  runPatchUpdate(*f.ctx, true);
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.ends_with(
      "\n\nNo se eliminó ningún archivo del cliente. Vuelve a pulsar ACTUALIZAR para reanudar."));
  EXPECT_EQ(ReadAll(f.dir().File("Readme.txt")), "old readme");
  EXPECT_FALSE(std::filesystem::exists(f.dir().File("Readme.txt.brightfold.tmp")));
}

TEST(PatchRunTest, UpToDateClientNeedsOnlyThePayloadAndTheManifest) {
  LauncherFixture f;
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  f.cms.Counters();  // settle
  auto before = f.cms.Counters();
  runPatchUpdate(*f.ctx, true);
  patchUIState s = f.ctx->patch.snapshot();
  EXPECT_EQ(s.Message, std::string("Cliente actualizado · ") + kDemoVersion);
  EXPECT_EQ(s.FilesDone, kDemoFiles);
  EXPECT_EQ(s.FilesTotal, kDemoFiles);
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string("El cliente ya coincide con el parche publicado.\n\n"
                                       "Versión: ") +
                               kDemoVersion + "\nArchivos verificados: 5");
  auto after = f.cms.Counters();
  for (const auto& [path, count] : after) {
    if (path.starts_with("/patch/files/")) {
      EXPECT_EQ(count, before[path]) << path;
    }
  }
}

// A file whose download fails twice, then succeeds: two retry lines, three
// requests, the byte count back at the file's start for each attempt.
TEST(PatchRunTest, FileFailingTwiceThenSucceeding) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.Fault("/patch/files/Data/Sound.pak", "status=500,times=2"));

  // Watch every published byte count from the run's own task.
  std::atomic<bool> stop{false};
  std::atomic<int64_t> max_seen{0}, total_seen{0};
  std::thread watcher([&] {
    while (!stop) {
      patchUIState s = f.ctx->patch.snapshot();
      if (s.BytesDone > max_seen) max_seen = s.BytesDone;
      if (s.BytesTotal > 0) total_seen = s.BytesTotal;
    }
  });
  runPatchUpdate(*f.ctx, false);
  stop = true;
  watcher.join();

  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  std::string log = f.Log();
  EXPECT_TRUE(Contains(log, "PATCH retry 2/3 Data/Sound.pak")) << log;
  EXPECT_TRUE(Contains(log, "PATCH retry 3/3 Data/Sound.pak")) << log;
  EXPECT_EQ(f.cms.Counters()["/patch/files/Data/Sound.pak"], 3);
  EXPECT_LE(max_seen.load(), total_seen.load());
  auto sleeps = f.clock.sleeps();
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(750)), sleeps.end());
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(1500)),
            sleeps.end());
}

// The third of five files fails every attempt: one and two are updated, the
// rest untouched, nothing left behind; the next run downloads only the rest.
TEST(PatchRunTest, FailedRunResumesWhereItStopped) {
  LauncherFixture f;
  RequiredUpdate(f);
  ASSERT_TRUE(f.cms.Fault("/patch/files/Data/Textures.pak", "status=500"));
  runPatchUpdate(*f.ctx, false);
  patchUIState s = f.ctx->patch.snapshot();
  ASSERT_EQ(s.Message, "Actualización incompleta");
  EXPECT_TRUE(s.LastError.starts_with("Falló la descarga de Data/Textures.pak\nURL: ")) << s.LastError;

  // Manifest order is sorted by path: Config/Version.ini, Data/Sound.pak,
  // Data/Textures.pak, Readme.txt, StartGame.exe.
  EXPECT_EQ(ReadAll(f.dir().File("Config/Version.ini")),
            ReadAll(f.cms.site() + "/client/Config/Version.ini"));
  EXPECT_TRUE(std::filesystem::exists(f.dir().File("Data/Sound.pak")));
  for (const char* untouched : {"Data/Textures.pak", "Readme.txt", "StartGame.exe"}) {
    EXPECT_FALSE(std::filesystem::exists(f.dir().File(untouched))) << untouched;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dir().path())) {
    std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".brightfold.tmp") || name.ends_with(".brightfold.bak")) << name;
  }

  ASSERT_TRUE(f.cms.ClearFaults());
  auto before = f.cms.Counters();
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  auto after = f.cms.Counters();
  EXPECT_EQ(after["/patch/files/Config/Version.ini"], before["/patch/files/Config/Version.ini"]);
  EXPECT_EQ(after["/patch/files/Data/Sound.pak"], before["/patch/files/Data/Sound.pak"]);
  EXPECT_EQ(after["/patch/files/Readme.txt"], before["/patch/files/Readme.txt"] + 1);
}

// Folders that a manifest of before used at the names of working files:
// the honest manifest still repairs every other file, run after run, and a
// file that cannot be mended while such a folder stands ends the run naming
// the folder. An empty one is simply removed.
TEST(PatchRunTest, FoldersAtWorkingFileNamesNeverStopTheRepair) {
  const struct {
    const char* name;
    const char* changed;  // the client's file that needs the repair
    const char* error;    // nullptr: repaired
  } cases[] = {
      {"another file", "Data/Sound.pak", nullptr},
      {"the file of the download's folder", "StartGame.exe", "Falló la descarga de StartGame.exe\nURL: "},
      {"the file of the backup's folder", "Readme.txt", "No se pudo aplicar Readme.txt: hay una carpeta en "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    RequiredUpdate(f);
    runPatchUpdate(*f.ctx, false);
    ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    f.dir().Write("StartGame.exe.brightfold.tmp/x", "planted");
    f.dir().Write("Readme.txt.brightfold.bak/x", "planted");
    ASSERT_TRUE(common::os::MakeDirs(f.dir().File("Data/Sound.pak.brightfold.part")));
    f.dir().Write(c.changed, "changed");

    runPatchUpdate(*f.ctx, true);
    patchUIState s = f.ctx->patch.snapshot();
    const std::string log = f.Log();
    EXPECT_TRUE(Contains(log, "PATCH leftover StartGame.exe: left folder .brightfold.tmp in place "
                              "(not empty)"))
        << log;
    EXPECT_TRUE(Contains(log, "PATCH leftover Data/Sound.pak: removed empty folder .brightfold.part"))
        << log;
    if (c.error == nullptr) {
      EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << s.LastError;
      EXPECT_EQ(ReadAll(f.dir().File(c.changed)), ReadAll(f.cms.site() + "/client/" + c.changed));
    } else {
      EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
      EXPECT_TRUE(s.LastError.starts_with(c.error)) << s.LastError;
      const std::string folder = f.dir().File(std::string(c.changed) +
                                              (c.changed == std::string("Readme.txt")
                                                   ? ".brightfold.bak"
                                                   : ".brightfold.tmp"));
      EXPECT_TRUE(Contains(s.LastError, "hay una carpeta en " + folder +
                                            ", donde el launcher guarda un archivo propio"))
          << s.LastError;
      EXPECT_EQ(ReadAll(f.dir().File(c.changed)), "changed");
    }
    EXPECT_EQ(ReadAll(f.dir().File("StartGame.exe.brightfold.tmp/x")), "planted");
    EXPECT_EQ(ReadAll(f.dir().File("Readme.txt.brightfold.bak/x")), "planted");
  }
}

// download_connections 4 against one file at a time, from the same start:
// the same log lines, state, box and folder, whether every file arrives or
// one fails while the files after it are fetched ahead.
TEST(PatchRunTest, DownloadsAheadEndAsOneAtATime) {
  struct Case {
    const char* name;
    const char* fault;  // on Readme.txt, the fourth of five files; nullptr: none
  };
  const Case cases[] = {
      {"every file arrives", nullptr},
      {"the fourth file fails while the fifth arrives", "status=500,delay=300"},
  };
  struct Outcome {
    std::vector<std::string> log;
    std::string message, last_error, box;
    std::vector<std::string> folder;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int64_t, Outcome> outcomes;
    for (int64_t connections : {1, 4}) {
      LauncherFixture f([&](common::Config& config) { config.DownloadConnections = connections; });
      ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
      if (c.fault) {
        ASSERT_TRUE(f.cms.Fault("/patch/files/Readme.txt", c.fault));
      }
      runPatchUpdate(*f.ctx, true);

      // Each fixture has its own server: its address is taken out.
      auto plain = [&](std::string text) {
        const std::string base = f.cms.URL("");
        for (size_t at; (at = text.find(base)) != std::string::npos;) {
          text.replace(at, base.size(), "CMS");
        }
        return text;
      };
      Outcome& o = outcomes[connections];
      const std::string log = f.Log();
      for (size_t pos = 0, end; (end = log.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string message = log.substr(pos, end - pos).substr(log.find(' ', pos) - pos + 1);
        if (message.starts_with("PATCH ")) o.log.push_back(plain(message));
      }
      patchUIState s = f.ctx->patch.snapshot();
      o.message = s.Message;
      o.last_error = plain(s.LastError);
      auto boxes = f.window.boxes();
      ASSERT_EQ(boxes.size(), 1u);
      o.box = plain(boxes[0].text);
      for (const auto& e : std::filesystem::recursive_directory_iterator(f.dir().path())) {
        o.folder.push_back(std::filesystem::relative(e.path(), f.dir().path()).generic_string());
      }
      std::sort(o.folder.begin(), o.folder.end());
      if (c.fault && connections > 1) {
        EXPECT_GT(f.cms.Counters()["/patch/files/StartGame.exe"], 0) << "nothing was fetched ahead";
      }
    }
    EXPECT_EQ(outcomes[4].log, outcomes[1].log);
    EXPECT_EQ(outcomes[4].message, outcomes[1].message);
    EXPECT_EQ(outcomes[4].last_error, outcomes[1].last_error);
    EXPECT_EQ(outcomes[4].box, outcomes[1].box);
    EXPECT_EQ(outcomes[4].folder, outcomes[1].folder);
  }
}

// A delta from a host that answers one range per request (as nginx with
// max_ranges 1 does): the log says so once, and the run's last line says
// what travelled beside the files' size.
TEST(PatchRunTest, TheLogTellsASingleRangeHostAndWhatTravelled) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, false);
  ASSERT_TRUE(Contains(f.Log(), "PATCH OK version=2026.12.1 files=5 bytes=")) << f.Log();

  // The next version rewrites two places of Data/Textures.pak far apart and
  // publishes its block index.
  const std::string client = f.cms.site() + "/client";
  const std::string textures = client + "/Data/Textures.pak";
  std::string content = ReadAll(textures);
  for (size_t at : {size_t{100000}, size_t{3000000}}) content[at] ^= 0x5a;
  std::ofstream(std::filesystem::u8path(textures), std::ios::binary | std::ios::trunc) << content;
  auto index = common::BuildBlockIndex(textures, 16384);
  ASSERT_TRUE(index) << index.error().message();
  const std::string encoded = common::EncodeBlockIndex(*index);
  std::ofstream(std::filesystem::u8path(textures + std::string(common::kBlockIndexSuffix)),
                std::ios::binary)
      << encoded;
  auto built = common::BuildPatchManifest(client, "2026.12.2", "2026-12-02");
  ASSERT_TRUE(built) << built.error().message();
  for (common::PatchFile& file : built->manifest.Files) {
    if (file.Path == "Data/Textures.pak") {
      file.BlockIndex = common::PatchBlockIndexRef{static_cast<int64_t>(encoded.size()),
                                                   common::Sha256Hex(encoded)};
    }
  }
  ASSERT_TRUE(f.cms.Fault("/patch/manifest.json",
                          "body=" + common::EncodePatchManifest(built->manifest)));
  ASSERT_TRUE(f.cms.Fault("/patch/files/Data/Textures.pak", "single-range"));
  runPatchUpdate(*f.ctx, false);

  EXPECT_EQ(ReadAll(f.dir().File("Data/Textures.pak")), content);
  const std::string log = f.Log();
  const std::string single = "PATCH single ranges " + f.cms.URL("") +
                             " (Data/Textures.pak): el servidor respondió con el archivo entero "
                             "a una petición de varios rangos";
  EXPECT_TRUE(Contains(log, single)) << log;
  EXPECT_TRUE(Contains(log, "PATCH delta Data/Textures.pak reused=")) << log;
  const size_t ok = log.find("PATCH OK version=2026.12.2 files=1 bytes=4194304 transferred=");
  ASSERT_NE(ok, std::string::npos) << log;
  const int64_t transferred = std::stoll(log.substr(log.find("transferred=", ok) + 12));
  EXPECT_LT(transferred, 4194304 / 20) << log.substr(ok);
  EXPECT_TRUE(Contains(log.substr(ok), " fell_back=0 launch=enabled")) << log.substr(ok);
}

TEST(PatchRunTest, TwoRunsAtOnceOnlyOneProceeds) {
  LauncherFixture f;
  // The second run finds the first one active and leaves both flags alone.
  f.ctx->patch.patchRunning = 1;
  f.ctx->patch.patchGate = patchGateReady;
  runPatchUpdate(*f.ctx, true);
  EXPECT_EQ(f.ctx->patch.patchRunning.load(), 1);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  EXPECT_TRUE(f.window.boxes().empty());
  EXPECT_EQ(f.Log(), "<missing>");

  // A run held in its final box has ended: a background run started then
  // proceeds to its end while the box stays open.
  f.ctx->patch.patchRunning = 0;
  std::promise<void> closed;
  std::shared_future<void> close = closed.get_future().share();
  std::atomic<bool> in_box{false};
  f.window.on_box = [&] {
    in_box = true;
    close.wait();
  };
  std::thread first([&] { runPatchUpdate(*f.ctx, true); });
  if (!testing_support::WaitUntil([&] { return in_box.load(); })) {
    closed.set_value();
    first.join();
    FAIL() << "the run showed no box: " << f.Log();
  }
  EXPECT_EQ(f.ctx->patch.patchRunning.load(), 0);
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.window.boxes().size(), 1u);
  std::string log = f.Log();
  EXPECT_NE(log.find("PATCH start "), log.rfind("PATCH start ")) << log;
  EXPECT_TRUE(Contains(log.substr(log.rfind("PATCH start ")), "interactive=false")) << log;
  closed.set_value();
  first.join();
  EXPECT_EQ(f.ctx->patch.patchRunning.load(), 0);
}

// A patch announced while ACTUALIZAR's final box is open reaches the client
// before the box is closed: the payload refresh finds no run at work.
TEST(PatchRunTest, APatchAnnouncedWhileTheFinalBoxIsOpenIsApplied) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  std::promise<void> closed;
  std::shared_future<void> close = closed.get_future().share();
  std::atomic<bool> in_box{false};
  f.window.on_box = [&] {
    in_box = true;
    close.wait();
  };
  std::thread clicked([&] { runPatchUpdate(*f.ctx, true); });
  const bool boxOpen = testing_support::WaitUntil([&] { return in_box.load(); });

  ASSERT_TRUE(common::os::WriteFileAtomic(f.cms.site() + "/client/Nuevo.txt", "parche 2"));
  EditSiteSettings(f.cms, [](Value& s) { s["patch_version"] = "2026.12.2"; });
  f.EditPayload([](Value& p) { p["patcher"]["version"] = "2026.12.2"; });
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] { runPatchUpdate(*f.ctx, /*interactive=*/false); });
  });
  const bool applied = boxOpen && testing_support::WaitUntil(
                                      [&] { return f.ctx->patch.runPatchVersion() == "2026.12.2" &&
                                                   f.ctx->patch.patchRunning.load() == 0; },
                                      std::chrono::seconds(20));
  f.ctx->state.quitting = 1;
  loop.join();
  closed.set_value();
  clicked.join();
  ASSERT_TRUE(boxOpen) << f.Log();
  EXPECT_TRUE(applied) << f.Log();
  EXPECT_EQ(ReadAll(f.dir().File("Nuevo.txt")), "parche 2") << f.Log();
  EXPECT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
}

// The gate as each published state found it. A background run leaves a
// ready gate ready while it verifies, and to its end when nothing is
// needed; once it knows that files must be fetched, JUGAR waits for them.
// ACTUALIZAR closes the gate from its start, as before.
TEST(PatchRunTest, ABackgroundRunClosesTheGateOnlyForFilesToFetch) {
  struct Case {
    const char* name;
    bool interactive;
    bool newFile;                 // a file published after the client was current
    int32_t beforeAnyDownload;    // the gate at every state until then
  };
  const Case cases[] = {
      {"background, nothing to fetch", false, false, patchGateReady},
      {"background, a file to fetch", false, true, patchGateReady},
      {"ACTUALIZAR, nothing to fetch", true, false, patchGatePending},
      {"ACTUALIZAR, a file to fetch", true, true, patchGatePending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    runPatchUpdate(*f.ctx, false);
    ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    if (c.newFile) {
      ASSERT_TRUE(common::os::WriteFileAtomic(f.cms.site() + "/client/Nuevo.txt", "parche 2"));
      f.EditPayload([](Value& p) { p["patcher"]["version"] = "2026.12.2"; });
    }
    std::mutex mu;
    std::vector<std::pair<int32_t, std::string>> seen;  // the gate, the state's message
    f.window.on_invalidate = [&] {
      const int32_t gate = f.ctx->patch.patchGate.load();
      std::lock_guard<std::mutex> lock(mu);
      seen.emplace_back(gate, f.ctx->patch.snapshot().Message);
    };
    runPatchUpdate(*f.ctx, c.interactive);
    f.window.on_invalidate = nullptr;

    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    bool fetching = false;
    for (const auto& [gate, message] : seen) {
      SCOPED_TRACE(message);
      const bool fileState = (message.starts_with("Descargando ") &&
                              !message.starts_with("Descargando manifest")) ||
                             message.starts_with("Aplicando ");
      if (fileState) {
        fetching = true;
        EXPECT_EQ(gate, patchGatePending);
      } else if (message.starts_with("Cliente actualizado") ||
                 message.starts_with("Actualización completada")) {
        EXPECT_EQ(gate, patchGateReady);
      } else if (!fetching) {
        EXPECT_EQ(gate, c.beforeAnyDownload);
      }
    }
    EXPECT_EQ(fetching, c.newFile);
  }
}

// A second launcher started on the same folder while another process updates
// it: its run ends blocked without touching a file, and the next run, once
// the other is done, patches normally.
TEST(PatchRunTest, AnotherProcessUpdatingTheFolderBlocksTheRun) {
  LauncherFixture f;
  const std::string held = f.dir().File("lock.held");
  std::thread other([&] {
    testing_support::RunProgram(testing_support::SiblingProgram("brightfold_test_child"),
                                {"hold-lock", f.dir().path(), "2000"});
  });
  ASSERT_TRUE(testing_support::WaitUntil([&] { return common::os::Exists(held); },
                                         std::chrono::seconds(20)));
  runPatchUpdate(*f.ctx, true);
  patchUIState s = f.ctx->patch.snapshot();
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  EXPECT_EQ(s.LastError, common::kClientFolderBusyMessage);
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, common::kClientFolderBusyMessage);
  EXPECT_TRUE(Contains(f.Log(), "PATCH STOP client folder busy: ")) << f.Log();
  EXPECT_FALSE(Contains(f.Log(), "PATCH download ")) << f.Log();
  other.join();

  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  EXPECT_EQ(f.ctx->patch.patchRunning.load(), 0);
}

// The final box may stay open for long: by then the run's work is done, so
// another launcher on the folder must be able to run (both when files were
// fetched and when the client was already current).
TEST(PatchRunTest, TheFolderIsFreeWhileTheFinalBoxIsOpen) {
  LauncherFixture f;
  std::vector<bool> lockable;
  f.window.on_box = [&] { lockable.push_back(common::LockClientFolder(f.dir().path()).has_value()); };
  runPatchUpdate(*f.ctx, true);
  runPatchUpdate(*f.ctx, true);
  ASSERT_EQ(f.window.boxes().size(), 2u) << f.Log();
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("Actualización completada."));
  EXPECT_TRUE(f.window.boxes()[1].text.starts_with("El cliente ya coincide"));
  EXPECT_EQ(lockable, (std::vector<bool>{true, true}));
}

// With update_public_key set, the manifest counts only as a signed patch
// manifest of that key, and its sequence is recorded beside the launcher;
// every other way it arrives ends the run before any file is asked for.
TEST(PatchRunTest, SignedManifestIsAppliedAndAnyOtherDownloadsNothing) {
  const common::PrivateKey key = NewSigningKey();
  {
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    SignSite(f.cms, key);
    SetSignedSequence(f.cms, 41);
    RequireSignatures(f, key);
    runPatchUpdate(*f.ctx, false);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
    EXPECT_EQ(f.ctx->patch.snapshot().Message, std::string("Actualización completada · ") + kDemoVersion);
    common::SignedStateFile record(f.ctx->layout.SignedState);
    EXPECT_EQ(record.Highest(common::PublicKeyOf(key), common::SignedKind::kPatchManifest).value(),
              41);
  }
  for (const auto& c : RefusedDocuments(key, NewSigningKey())) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    RequiredUpdate(f);
    SignSite(f.cms, key);
    RequireSignatures(f, key);
    c.setup(f.cms, "/patch/manifest.json");
    runPatchUpdate(*f.ctx, false);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
    patchUIState s = f.ctx->patch.snapshot();
    EXPECT_EQ(s.Message, "Error de actualización");
    EXPECT_TRUE(s.LastError.starts_with("manifest rechazado: ")) << s.LastError;
    EXPECT_TRUE(Contains(s.LastError, c.message)) << s.LastError;
    EXPECT_TRUE(Contains(f.Log(), "PATCH ERROR manifest: manifest rechazado: ")) << f.Log();
    for (const auto& [path, count] : f.cms.Counters()) {
      EXPECT_FALSE(path.starts_with("/patch/files/")) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(f.dir().File("Readme.txt"))));
    EXPECT_FALSE(common::os::Exists(f.ctx->layout.SignedState));
  }
}

// An older signed manifest served again with its files (a cache's copy, or
// a replay) does not roll the client back, and no longer blocks it either: a
// client that still matches the manifest last accepted stays playable, with a
// warning naming the refused sequence. One that does not match it (a file
// changed, or a run that stopped after accepting a newer one) stays blocked
// with the refusal. The operator's rollback, the old content under a new
// sequence, is taken.
TEST(PatchRunTest, ReplayedOlderManifestIsRefusedAndARollbackUnderANewSequenceIsTaken) {
  const common::PrivateKey key = NewSigningKey();
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  RequiredUpdate(f);
  SignSite(f.cms, key);
  RequireSignatures(f, key);
  const std::string readme = f.cms.site() + "/client/Readme.txt";
  const std::string v1 = ReadAll(readme);
  const std::string v2 = v1 + "Parche 2026.12.2\n";
  auto publish = [&](const std::string& version, const std::string& content, int64_t sequence) {
    EditSiteSettings(f.cms, [&](Value& s) {
      s["patch_version"] = version;
      s["signed_sequence"] = sequence;
    });
    ASSERT_TRUE(common::os::WriteFileAtomic(readme, content));
  };
  auto files_asked = [&]() {
    long long n = 0;
    for (const auto& [path, count] : f.cms.Counters()) {
      if (path.starts_with("/patch/files/")) n += count;
    }
    return n;
  };
  const std::string refusal =
      "manifest rechazado: secuencia 1 anterior a la ya aceptada 2 (posible reproducción de un "
      "documento antiguo)";

  publish("2026.12.2", v2, 2);
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  ASSERT_EQ(ReadAll(f.dir().File("Readme.txt")), v2);

  // The older release served again: the client matches the one accepted.
  publish(kDemoVersion, v1, 1);
  long long asked = files_asked();
  for (bool interactive : {false, true}) {
    runPatchUpdate(*f.ctx, interactive);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    EXPECT_EQ(f.ctx->patch.snapshot().Message, "Cliente actualizado · 2026.12.2");
    EXPECT_EQ(f.ctx->patch.snapshot().LastError, "");
    EXPECT_EQ(f.ctx->patch.runPatchVersion(), "2026.12.2");
  }
  EXPECT_TRUE(Contains(f.Log(), "PATCH WARNING " + refusal +
                                    "; the client kept matches the last accepted manifest "
                                    "version=2026.12.2 sequence=2; launch=enabled"))
      << f.Log();
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kWarning);
  EXPECT_TRUE(Contains(f.window.boxes()[0].text, refusal)) << f.window.boxes()[0].text;
  EXPECT_TRUE(Contains(f.window.boxes()[0].text, "El cliente sigue en la versión 2026.12.2"))
      << f.window.boxes()[0].text;
  EXPECT_EQ(ReadAll(f.dir().File("Readme.txt")), v2);
  EXPECT_EQ(files_asked(), asked);

  // A client that no longer matches it is not kept.
  f.dir().Write("Readme.txt", "changed by hand\n");
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  EXPECT_EQ(f.ctx->patch.snapshot().LastError, refusal);
  EXPECT_TRUE(Contains(f.Log(), "PATCH older manifest refused and the client not kept: 1 of 5 "
                                "files differ from the version installed (2026.12.2)"))
      << f.Log();
  EXPECT_EQ(ReadAll(f.dir().File("Readme.txt")), "changed by hand\n");
  EXPECT_EQ(files_asked(), asked);
  f.dir().Write("Readme.txt", v2);

  // A newer release accepted but not installed (its file failed): the
  // client matches no accepted manifest, and the older one served again
  // blocks as before.
  publish("2026.12.3", v2 + "Parche 2026.12.3\n", 3);
  ASSERT_TRUE(f.cms.Fault("/patch/files/Readme.txt", "status=500"));
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  ASSERT_TRUE(f.cms.ClearFaults());
  publish(kDemoVersion, v1, 1);
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  EXPECT_EQ(f.ctx->patch.snapshot().LastError,
            "manifest rechazado: secuencia 1 anterior a la ya aceptada 3 (posible reproducción de "
            "un documento antiguo)");
  EXPECT_TRUE(Contains(f.Log(), "the client not kept: the manifest installed (version=2026.12.2) "
                                "is not the last accepted one (version=2026.12.3 sequence=3)"))
      << f.Log();
  EXPECT_EQ(ReadAll(f.dir().File("Readme.txt")), v2);

  publish(kDemoVersion, v1, 4);
  asked = files_asked();
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  EXPECT_EQ(ReadAll(f.dir().File("Readme.txt")), v1);
  EXPECT_GT(files_asked(), asked);
  common::SignedStateFile record(f.ctx->layout.SignedState);
  EXPECT_EQ(record.Highest(common::PublicKeyOf(key), common::SignedKind::kPatchManifest).value(), 4);
}

// A damaged record of signed documents refuses every signed manifest, the
// current one too, until it is deleted; it is never taken for an empty one.
TEST(PatchRunTest, DamagedRecordOfSignedDocumentsBlocksUntilDeleted) {
  const common::PrivateKey key = NewSigningKey();
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  RequiredUpdate(f);
  SignSite(f.cms, key);
  RequireSignatures(f, key);
  f.dir().Write(std::string(common::kSignedStateFileName), "{\"schema\": 1, \"highest_seq");
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  const std::string error = f.ctx->patch.snapshot().LastError;
  EXPECT_TRUE(error.starts_with("manifest rechazado: el registro de documentos firmados " +
                                f.ctx->layout.SignedState + " está dañado ("))
      << error;
  EXPECT_FALSE(common::os::Exists(f.dir().File("Readme.txt")));

  ASSERT_TRUE(common::os::Remove(f.ctx->layout.SignedState));
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
}

// Without a key nothing changes: a signed manifest is read as the plain
// document it is, and no record is kept.
TEST(PatchRunTest, WithoutAKeyASignedManifestIsAPlainOne) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  SignSite(f.cms, NewSigningKey());
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  EXPECT_EQ(f.ctx->patch.snapshot().Message, std::string("Actualización completada · ") + kDemoVersion);
  EXPECT_FALSE(common::os::Exists(f.ctx->layout.SignedState));
}

// The configuration file of a realm that signs, as the finding had it: the
// realm's address and key, and a value of the wrong type before or after the
// key.
std::string FileWithABadValue(const std::string& api, const common::PrivateKey& key,
                              bool badValueFirst) {
  const std::string address = "\"api_url\":\"" + api + "\"";
  const std::string signing =
      "\"update_public_key\":\"" + common::FormatPublicKey(common::PublicKeyOf(key)) + "\"";
  const std::string bad = "\"close_on_launch\":\"no\"";
  return "{" + address + "," + (badValueFirst ? bad + "," + signing : signing + "," + bad) + "}";
}

constexpr const char* kBadValueError =
    "json: cannot unmarshal string into field Config.close_on_launch of type bool";

// What patched nothing: no file of the patch was asked for or written.
void ExpectNothingPatched(LauncherFixture& f) {
  for (const auto& [path, count] : f.cms.Counters()) {
    EXPECT_FALSE(path.starts_with("/patch/files/")) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(f.dir().File("Readme.txt"))));
}

// Started with that file, the launcher uses none of it: it runs on the
// defaults, which name no realm, says so in its log and in a box, and takes
// no manifest of the realm. The half-decoded record it once used kept the
// realm's address, lost the key when the bad value came first, and took the
// unsigned manifest.
TEST(PatchRunTest, FileRefusedAtStartIsNotUsedInPart) {
  const common::PrivateKey key = NewSigningKey();
  for (bool badValueFirst : {true, false}) {
    SCOPED_TRACE(badValueFirst ? "bad value before the key" : "bad value after the key");
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    // The site signs nothing: a launcher that kept the realm's address but
    // lost the key would take its manifest.
    f.dir().Write("BrightfoldLauncher.json", FileWithABadValue(f.cms.APIURL(), key, badValueFirst));

    // What launcherMain and the startup task do, before the refresh loops.
    common::LoadedConfig loaded =
        common::LoadConfigFor(f.ctx->layout.Executable, f.ctx->layout.ConfigFile);
    f.ctx = std::make_unique<LauncherContext>(f.ctx->layout, loaded.config, f.window, f.clock,
                                              testing_support::LoopbackOnlyClients());
    reportConfigError(*f.ctx, loaded);
    runPatchUpdate(*f.ctx, false);

    EXPECT_EQ(*f.ctx->state.config(), common::DefaultConfig());
    EXPECT_EQ(f.cms.Counters().count("/patch/manifest.json"), 0u);
    ExpectNothingPatched(f);
    EXPECT_TRUE(Contains(f.Log(), std::string("CONFIG ERROR: ") + kBadValueError + "; using defaults"))
        << f.Log();
    auto boxes = f.window.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Configuración");
    EXPECT_EQ(boxes[0].icon, BoxIcon::kWarning);
    EXPECT_EQ(boxes[0].text, std::string("La configuración del launcher no es válida y no se usa:\n") +
                                 kBadValueError +
                                 "\n\nEl launcher sigue con la configuración predeterminada.");
  }
}

// The same file written while the launcher runs changes nothing: the run
// keeps the configuration in force, key included, rather than the defaults
// or any part of the file, and refuses the unsigned manifest.
TEST(PatchRunTest, FileRefusedOnReloadKeepsTheConfigurationInForce) {
  const common::PrivateKey key = NewSigningKey();
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  RequiredUpdate(f);
  RequireSignatures(f, key);  // the site signs nothing
  const common::Config inForce = *f.ctx->state.config();
  f.dir().Write("BrightfoldLauncher.json", FileWithABadValue(f.cms.APIURL(), key, true));

  runPatchUpdate(*f.ctx, false);

  EXPECT_EQ(*f.ctx->state.config(), inForce);
  EXPECT_TRUE(Contains(f.Log(), std::string("PATCH config warning: ") + kBadValueError)) << f.Log();
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  EXPECT_TRUE(f.ctx->patch.snapshot().LastError.starts_with("manifest rechazado: "))
      << f.ctx->patch.snapshot().LastError;
  ExpectNothingPatched(f);
}

// Moves the launcher's clock (the test clock's calendar) to when.
void MoveClockTo(LauncherFixture& f, common::UtcTime when) {
  f.clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(when - f.clock.WallNow()));
}

// Once a signed launcher update document was accepted, a payload that
// switches the self-update off does not switch its bound off: play ends when
// that document expires. A signed document that offers no newer build (the
// way to have no updates) keeps play open, and a launcher that never took one
// plays as before.
TEST(PatchRunTest, SelfUpdatesOnceOnStayBoundByTheirSignedDocument) {
  using namespace std::chrono_literals;
  const std::string build = ReadAll(testing_support::SiblingProgram("brightfold_test_child"));
  const common::PrivateKey key = NewSigningKey();
  struct Case {
    const char* name;
    bool acceptedOnce;  // a signed launcher update document taken by the first run
    bool offLater;      // the payload switches the self-update off for the second run
    int32_t gate;
    const char* message;
  };
  const Case cases[] = {
      {"taken once, then switched off in the payload", true, true, patchGateBlocked,
       "Actualización del launcher caducada"},
      {"taken once, then a fresh signed document offering no newer build", true, false,
       patchGateReady, "Cliente actualizado · 2026.12.1"},
      {"never switched on", false, true, patchGateReady, "Cliente actualizado · 2026.12.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    // The running version published: a document that offers nothing to install.
    ASSERT_TRUE(common::os::MakeDirs(f.cms.site() + "/launcher"));
    ASSERT_TRUE(common::os::WriteFileAtomic(
        f.cms.site() + "/launcher/" + testing_support::ExecutableFileName("BrightfoldLauncher"),
        build));
    EditSiteSettings(f.cms, [](Value& s) { s["launcher_version"] = "1.3.1"; });
    SignSite(f.cms, key);
    RequireSignatures(f, key);
    // The launcher update document is valid for one day, the manifest for seven.
    const common::UtcTime updateExpires = common::UtcNow() + 24h;
    if (c.acceptedOnce) {
      f.EditPayload([](Value& p) { p["launcher_update"]["enabled"] = true; });
      const std::string served = testing_support::Served(f.cms, "/launcher/manifest.json");
      ASSERT_TRUE(f.cms.Fault("/launcher/manifest.json",
                              "body=" + testing_support::Resigned(served, key, [&](auto& facts) {
                                facts.expires = updateExpires;
                              })));
    }
    runPatchUpdate(*f.ctx, false);
    ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
    if (c.acceptedOnce) {
      ASSERT_TRUE(Contains(f.Log(), "SELFUPDATE current launcher is up to date")) << f.Log();
    }

    ASSERT_TRUE(f.cms.ClearFaults());
    MoveClockTo(f, common::UtcNow() + 48h);
    f.EditPayload([&](Value& p) { p["launcher_update"]["enabled"] = !c.offLater; });
    runPatchUpdate(*f.ctx, false);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), c.gate) << f.Log();
    patchUIState s = f.ctx->patch.snapshot();
    EXPECT_EQ(s.Message, c.message);
    if (c.gate == patchGateBlocked) {
      const std::string date = common::FormatUtcTime(updateExpires);
      EXPECT_EQ(s.LastError, "La actualización firmada del launcher caducó el " + date +
                                 ". No se puede jugar hasta recibir una nueva; si no llega, avisa "
                                 "al administrador del servidor.");
      EXPECT_TRUE(Contains(f.Log(), "PATCH STOP signed launcher-update expired at " + date))
          << f.Log();
    }
  }
}

// A background run looks for no new launcher build, except in a realm that
// signs when the launcher update document last accepted is about to expire:
// it bounds play, and a launcher left open for days must renew it.
TEST(PatchRunTest, BackgroundRunsRenewASignedLauncherDocumentBeforeItExpires) {
  using namespace std::chrono_literals;
  const std::string build = ReadAll(testing_support::SiblingProgram("brightfold_test_child"));
  const common::PrivateKey key = NewSigningKey();
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  ASSERT_TRUE(common::os::MakeDirs(f.cms.site() + "/launcher"));
  ASSERT_TRUE(common::os::WriteFileAtomic(
      f.cms.site() + "/launcher/" + testing_support::ExecutableFileName("BrightfoldLauncher"),
      build));
  EditSiteSettings(f.cms, [](Value& s) { s["launcher_version"] = common::LauncherVersion; });
  SignSite(f.cms, key);
  RequireSignatures(f, key);
  f.EditPayload([](Value& p) { p["launcher_update"]["enabled"] = true; });
  // Valid for 30 hours: renewed only within the last 24.
  const common::UtcTime expires = common::UtcNow() + 30h;
  const std::string served = testing_support::Served(f.cms, "/launcher/manifest.json");
  ASSERT_TRUE(f.cms.Fault("/launcher/manifest.json",
                          "body=" + testing_support::Resigned(served, key, [&](auto& facts) {
                            facts.expires = expires;
                          })));
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  ASSERT_TRUE(Contains(f.Log(), "SELFUPDATE current launcher is up to date")) << f.Log();
  // The test's own look at the served document counts too.
  const int64_t before = f.cms.Counters()["/launcher/manifest.json"];

  const struct {
    std::chrono::hours later;
    int fetches;  // of the launcher update document by the runs below, in all
  } steps[] = {{1h, 0}, {5h, 0}, {7h, 1}, {20h, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.later.count());
    MoveClockTo(f, common::UtcNow() + step.later);
    runAnnouncedPatchUpdate(*f.ctx);
    EXPECT_EQ(f.cms.Counters()["/launcher/manifest.json"] - before, step.fetches) << f.Log();
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  }
  EXPECT_TRUE(Contains(f.Log(), "SELFUPDATE checked in a background run: the signed "
                                "launcher-update document expires at " +
                                    common::FormatUtcTime(expires)))
      << f.Log();
}

// A record of signed documents as an older launcher left it names no
// accepted manifest: with the patcher off it opens no play, and the next run
// that takes the served manifest again (the same sequence) records what play
// needs, so the older record holds play back only until then.
TEST(PatchRunTest, ARecordFromAnOlderLauncherHoldsPlayOnlyUntilAManifestIsTaken) {
  const common::PrivateKey key = NewSigningKey();
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  SignSite(f.cms, key);
  RequireSignatures(f, key);
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  const std::string key_text = common::FormatPublicKey(common::PublicKeyOf(key));
  const int64_t sequence =
      common::SignedStateFile(f.ctx->layout.SignedState)
          .Highest(common::PublicKeyOf(key), common::SignedKind::kPatchManifest)
          .value();
  // An older launcher kept the highest sequences only.
  f.dir().Write(std::string(common::kSignedStateFileName),
                Value{{"schema", 1},
                      {"highest_sequence", {{key_text, {{"patch-manifest", sequence}}}}}}
                    .dump(2));

  auto patcher = [&](bool on) {
    f.EditPayload([on](Value& p) { p["patcher"]["enabled"] = on; });
    runPatchUpdate(*f.ctx, false);
  };
  patcher(false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  EXPECT_EQ(f.ctx->patch.snapshot().Message, "Sin parche firmado");
  EXPECT_EQ(f.ctx->patch.snapshot().LastError,
            "El launcher aún no ha aceptado ningún parche firmado del servidor. No se puede jugar "
            "hasta recibir uno; si no llega, avisa al administrador del servidor.");
  EXPECT_TRUE(Contains(f.Log(), "PATCH STOP no signed patch-manifest accepted yet")) << f.Log();

  patcher(true);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  auto last = common::SignedStateFile(f.ctx->layout.SignedState)
                  .LastAccepted(common::SignedKind::kPatchManifest)
                  .value();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->key, key_text);
  EXPECT_EQ(last->sequence, sequence);
  EXPECT_EQ(last->version, kDemoVersion);
  patcher(false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
  EXPECT_EQ(f.ctx->patch.snapshot().Message, "Actualización del cliente opcional");
}

}  // namespace
}  // namespace launcher
