// brightfold_test_child: the stand-in programs of the whole-process tests of
// the self-update helper.
//
//   (no arguments)      a launcher: writes "launched.marker" in its working
//                       folder holding the SHA-256 of its own file, so a test
//                       sees which executable ran
//   sleep MS            an old launcher that exits after MS milliseconds
//   record FILE ...     writes its arguments and working folder to FILE as JSON
//   hold-lock DIR MS    another launcher updating the client folder DIR: holds
//                       its patch lock, writes DIR/lock.held, exits after MS ms
//   hold FILE HELD RELEASE
//                       a game holding its data file FILE in use
//                       (support/file_in_use.h): writes HELD ("in use", or
//                       "free" where this system lets it hold nothing), then
//                       exits once RELEASE exists (after two minutes at most)
//   self-update API_URL [PUBLIC_KEY]
//                       an old launcher at 1.3.1: fetches the payload from
//                       API_URL and runs the self-update flow, which hands over
//                       to a helper copy of this program and ends the process;
//                       with PUBLIC_KEY as its update_public_key
//   --self-update-helper ...   the helper mode, as the launcher has it
//   helper [--parent-wait-ms N] [--window-ms N] [--corrupt-after-swap] -- ARGS
//                       runs the self-update helper on ARGS with shorter limits;
//                       --corrupt-after-swap alters the new file right after it
//                       was moved into place
//   fsize-limit BYTES -- MODE ...
//                       runs MODE with every file it writes limited to BYTES,
//                       a write past that failing as on a full disk (exit 101
//                       where the system has no such limit); MODE is one of:
//     patch DIR API_URL   a required patch run of the client folder DIR, which
//                         prints the run's LastError; exit 4 when the run failed
//     display FILE        writes FILE as LauncherOption.if and prints the
//                         error; exit 4 when it failed

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/os/args.h"
#include "common/os/clock.h"
#include "common/os/file.h"
#include "common/os/file_sha256.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"
#include "common/patcher/client_lock.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "common/display/display.h"
#include "common/net/http.h"
#include "file_size_limit.h"
#include "launcher/run/patch_run.h"
#include "launcher/run/self_update_flow.h"
#include "launcher/state/patch_state.h"
#include "launcher/selfupdate/helper.h"
#include "launcher/state/launcher_context.h"
#include "support/file_in_use.h"

namespace {

std::string CurrentFolder() {
  return common::os::PathToUtf8(std::filesystem::current_path());
}

int WriteFile(const std::string& path, const std::string& data) {
  auto f = common::os::File::Create(path);
  if (!f || !f->Write(data) || !f->Close()) return 1;
  return 0;
}

int ActAsLauncher() {
  auto self = common::os::ExecutablePath();
  if (!self) return 1;
  auto sha = common::FileSHA256(*self);
  if (!sha) return 1;
  return WriteFile("launched.marker", *sha);
}

int Record(const std::vector<std::string>& args) {
  common::json::Value out = common::json::Value::object();
  out["args"] = args;
  out["cwd"] = CurrentFolder();
  return WriteFile(args.at(1), out.dump());
}

int HoldLock(const std::string& dir, int ms) {
  auto lock = common::LockClientFolder(dir);
  if (!lock) return 1;
  if (WriteFile(common::os::JoinPath(dir, "lock.held"), "held") != 0) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

int HoldInUse(const std::string& file, const std::string& held, const std::string& release) {
  testing_support::FileInUse in_use(file);
  if (WriteFile(held, in_use.ok() ? "in use" : "free") != 0) return 1;
  for (int i = 0; i < 6000 && !common::os::Exists(release); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Moves the staged file into place like the real services, then appends a
// byte to it, as a disk or another program might have.
class CorruptingServices : public launcher::HelperServices {
 public:
  explicit CorruptingServices(std::string staged) : staged_(std::move(staged)) {}
  common::Status Rename(std::string_view from, std::string_view to) override {
    auto st = HelperServices::Rename(from, to);
    if (st && from == staged_) {
      auto f = common::os::File::OpenAppend(to);
      if (f) (void)f->Write("!");
    }
    return st;
  }

 private:
  std::string staged_;
};

int Helper(const std::vector<std::string>& args) {
  launcher::SelfUpdateHelperOptions options;
  if (auto self = common::os::ExecutablePath()) options.own_path = *self;
  bool corrupt = false;
  size_t i = 1;
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--parent-wait-ms") {
      options.parent_wait = std::chrono::milliseconds(std::stoll(args.at(++i)));
    } else if (args[i] == "--window-ms") {
      options.replace_window = std::chrono::milliseconds(std::stoll(args.at(++i)));
    } else if (args[i] == "--corrupt-after-swap") {
      corrupt = true;
    } else {
      return 100;
    }
  }
  std::vector<std::string> rest;
  if (i < args.size()) rest.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  std::optional<CorruptingServices> corrupting;
  if (corrupt && rest.size() >= 2) {
    corrupting.emplace(rest[1]);
    options.services = &*corrupting;
  }
  return launcher::runSelfUpdateHelper(rest, options);
}

// The window's services of a launcher without a window: the hand-over ends
// the process for real.
class NoWindow : public launcher::WindowServices {
 public:
  void invalidate() override {}
  void postRepaint() override {}
  void box(std::string_view, std::string_view, launcher::BoxIcon) override {}
  void exitProcess(int code) override { std::_Exit(code); }
};

int SelfUpdate(const std::string& api_url, const std::string& public_key) {
  auto exe = common::os::ExecutablePath();
  if (!exe) return 1;
  common::Config config = common::DefaultConfig();
  config.APIURL = api_url;
  config.UpdatePublicKeys = {public_key};
  NoWindow window;
  launcher::LauncherContext ctx(common::LayoutForExecutable(*exe), config, window);
  auto client = common::http::NewClient(std::chrono::seconds(60));
  auto payload = common::FetchPayload(*client, config);
  if (!payload) return 3;
  auto st = launcher::maybeSelfUpdate(ctx, *client, *payload);
  // Reached only when no hand-over happened.
  return st ? 0 : 4;
}

int Patch(const std::string& dir, const std::string& api_url) {
  common::Config config = common::DefaultConfig();
  config.APIURL = api_url;
  NoWindow window;
  launcher::LauncherContext ctx(
      common::LayoutForExecutable(common::os::JoinPath(dir, "BrightfoldLauncher.exe")), config,
      window);
  launcher::runPatchUpdate(ctx, false);
  LiftFileSizeLimit();
  std::string error = ctx.patch.snapshot().LastError;
  std::fwrite(error.data(), 1, error.size(), stdout);
  return ctx.patch.patchGate.load() == launcher::patchGateReady ? 0 : 4;
}

int Display(const std::string& path) {
  auto st = common::WriteGameDisplay(path, 5, 1, "player-with-a-long-account-name", 2);
  LiftFileSizeLimit();
  if (st) return 0;
  std::string error = st.error().message();
  std::fwrite(error.data(), 1, error.size(), stdout);
  return 4;
}

int FileSizeLimited(const std::vector<std::string>& args) {
  if (args.size() < 4 || args[2] != "--") return 100;
  if (!LimitFileSize(std::stoll(args[1]))) return 101;
  std::vector<std::string> rest(args.begin() + 3, args.end());
  if (rest[0] == "patch" && rest.size() == 3) return Patch(rest[1], rest[2]);
  if (rest[0] == "display" && rest.size() == 2) return Display(rest[1]);
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = common::os::CommandLineArgs(argc, argv);
  if (auto code = launcher::handleSelfUpdateHelperMode(args)) return *code;
  if (args.empty()) return ActAsLauncher();
  if (args[0] == "self-update" && (args.size() == 2 || args.size() == 3)) {
    return SelfUpdate(args[1], args.size() == 3 ? args[2] : "");
  }
  if (args[0] == "sleep" && args.size() == 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(args[1])));
    return 0;
  }
  if (args[0] == "record" && args.size() >= 2) return Record(args);
  if (args[0] == "hold-lock" && args.size() == 3) return HoldLock(args[1], std::stoi(args[2]));
  if (args[0] == "hold" && args.size() == 4) return HoldInUse(args[1], args[2], args[3]);
  if (args[0] == "helper") return Helper(args);
  if (args[0] == "fsize-limit") return FileSizeLimited(args);
  return 100;
}
