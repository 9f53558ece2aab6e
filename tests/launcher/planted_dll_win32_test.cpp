// DLLs planted beside the shipped programs. The launcher's folder is the
// client folder the patcher writes, and the self-update helper runs from a
// copy in the temporary folder: a file there named like a system DLL that is
// not a KnownDLL (winhttp.dll, bcrypt.dll) must never run inside them.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/config/config.h"
#include "common/os/path.h"
#include "common/os/win32_text.h"
#include "launcher/selfupdate/helper.h"
#include "support/scoped_env.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;

namespace fs = std::filesystem;

constexpr const char* kPlantedNames[] = {"winhttp.dll", "bcrypt.dll"};

// Copies the test build's marker DLL to folder/name.
void Plant(const TempDir& folder, const std::string& name) {
  fs::copy_file(fs::u8path(common::os::JoinPath(common::ExecutableDir(), "planted.dll")),
                fs::u8path(folder.File(name)));
}

bool Loaded(const TempDir& folder, const std::string& name) {
  return fs::exists(fs::u8path(folder.File(name + ".loaded")));
}

// Each program starts from a copy with both DLLs planted beside it and runs
// a command that ends at once: the launcher in helper mode without its
// arguments (the helper copy's own start), and the tool and the stand-in CMS
// with commands that load BCrypt and WinHTTP at run time. Wine loads its own
// DLLs for system names unless told otherwise; the override makes it prefer a
// DLL beside the program first, as Windows does for these names.
TEST(PlantedDllTest, NoProgramLoadsADllBesideIt) {
  testing_support::ScopedEnv env;
  env.Set("WINEDLLOVERRIDES", "winhttp,bcrypt=n,b");

  // The marker DLL works: loaded by its path, it leaves its file.
  {
    TempDir control;
    Plant(control, "control.dll");
    HMODULE m = LoadLibraryW(common::os::Widen(control.File("control.dll")).c_str());
    ASSERT_NE(m, nullptr);
    FreeLibrary(m);
    EXPECT_TRUE(Loaded(control, "control.dll"));
  }

  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "{dir}" stands for the copy's folder
    int exit_code;
  };
  const Case cases[] = {
      {"launcher in helper mode", "BrightfoldLauncher",
       {std::string(kSelfUpdateHelperSwitch)}, kHelperUsage},
      {"tool signing (BCrypt)", "brightfold-tool", {"key", "generate", "--out", "{dir}/k.key"}, 0},
      {"tool fetching (WinHTTP)", "brightfold-tool",
       {"verify", "{dir}", "--manifest", "http://127.0.0.1:1/manifest.json"}, 2},
      {"stand-in CMS", "brightfold-cms", {"--version"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string copy = dir.File(testing_support::ExecutableFileName(c.program));
    fs::copy_file(fs::u8path(SiblingProgram(c.program)), fs::u8path(copy));
    for (const char* name : kPlantedNames) Plant(dir, name);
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
