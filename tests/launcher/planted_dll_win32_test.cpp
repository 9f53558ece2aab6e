// DLLs planted beside the shipped programs. The launcher's folder is the
// client folder the patcher writes, and the self-update helper runs from a
// copy in the temporary folder: a file there named like a system DLL that is
// not a KnownDLL (winhttp.dll, bcrypt.dll) must never run inside them.
//
// Wine prefers its own DLLs for system names; scripts/wine-run.sh tells it
// to look beside the program first for these two, as Windows does. The
// control program shows that the attack works in the test's conditions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/config/config.h"
#include "common/os/path.h"
#include "launcher/selfupdate/helper.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

using testing_support::ExecutableFileName;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;

namespace fs = std::filesystem;

constexpr const char* kPlantedNames[] = {"winhttp.dll", "bcrypt.dll"};

// A copy of the program built beside the test, in dir, with the marker DLL
// planted beside it under each name of kPlantedNames. Returns the copy.
std::string CopyWithPlantedDlls(const TempDir& dir, const std::string& program) {
  const std::string copy = dir.File(ExecutableFileName(program));
  fs::copy_file(fs::u8path(SiblingProgram(program)), fs::u8path(copy));
  const std::string planted = common::os::JoinPath(common::ExecutableDir(), "planted.dll");
  for (const char* name : kPlantedNames) {
    fs::copy_file(fs::u8path(planted), fs::u8path(dir.File(name)));
  }
  return copy;
}

bool Loaded(const TempDir& dir, const std::string& name) {
  return fs::exists(fs::u8path(dir.File(name + ".loaded")));
}

TEST(PlantedDllTest, AProgramImportingThemLoadsTheCopiesBesideIt) {
  TempDir dir;
  RunResult r = RunProgram(CopyWithPlantedDlls(dir, "brightfold_imports_system_dlls"), {});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* name : kPlantedNames) {
    EXPECT_TRUE(Loaded(dir, name))
        << name << " was not loaded even by a program that imports it: under Wine, run with "
        << "WINEDLLOVERRIDES=winhttp,bcrypt=n,b (scripts/wine-run.sh sets it)";
  }
}

// Each program runs a command that ends at once: the launcher in helper mode
// without its arguments (the helper copy's own start), and the tool and the
// stand-in CMS with commands that load BCrypt and WinHTTP at run time.
TEST(PlantedDllTest, NoShippedProgramLoadsThem) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "{dir}" stands for the copy's folder
    int exit_code;
  };
  const Case cases[] = {
      {"launcher in helper mode", "BrightfoldLauncher",
       {std::string(kSelfUpdateHelperSwitch)}, kHelperUsage},
      {"tool making a key (BCrypt)", "brightfold-tool",
       {"key", "generate", "--out", "{dir}/k.key"}, 0},
      {"tool fetching (WinHTTP)", "brightfold-tool",
       {"verify", "{dir}", "--manifest", "http://127.0.0.1:1/manifest.json"}, 2},
      {"stand-in CMS", "brightfold-cms", {"--version"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string copy = CopyWithPlantedDlls(dir, c.program);
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (size_t at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir.path());
      args.push_back(a);
    }

    RunResult r = RunProgram(copy, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const char* name : kPlantedNames) EXPECT_FALSE(Loaded(dir, name)) << name;
  }
}

}  // namespace
}  // namespace launcher
