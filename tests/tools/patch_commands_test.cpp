// brightfold-tool manifest | verify | sync, run as an operator runs them.

#include <gtest/gtest.h>

#include "common/os/file.h"
#include "common/patch_manifest.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadAll;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;

RunResult Tool(const std::vector<std::string>& args) {
  return RunProgram(SiblingProgram("brightfold-tool"), args);
}

class PatchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.Write("StartGame.exe", "game binary");
    client_.Write("Data/Item.dat", std::string(300000, 'i'));
    client_.Write("Data/Local/Text es.txt", "hola");
    client_.Write("empty.dat", "");
    // What the launcher guards is never published.
    client_.Write("BrightfoldLauncher.exe", "launcher");
    client_.Write("LauncherOption.if", "settings");
    client_.Write("BrightfoldLauncherAssets/bg.png", "png");
  }

  // Publishes the client folder as a manifest file and returns its path.
  std::string Publish() {
    RunResult r = Tool({"manifest", client_.path(), "--version", "5.2", "--generated-at", "now"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return work_.Write("manifest.json", r.out);
  }

  TempDir client_;
  TempDir work_;
};

TEST_F(PatchCommandsTest, ManifestListsEveryFileButTheProtectedOnes) {
  RunResult r = Tool({"manifest", client_.path(), "--version", "5.2", "--generated-at", "now"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto m = common::DecodePatchManifest(r.out);
  ASSERT_TRUE(m) << m.error().message() << "\n" << r.out;
  EXPECT_EQ(m->Version, "5.2");
  EXPECT_EQ(m->GeneratedAt, "now");
  std::vector<std::string> paths;
  for (const auto& f : m->Files) paths.push_back(f.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Data/Item.dat", "Data/Local/Text es.txt",
                                             "StartGame.exe", "empty.dat"}));
  EXPECT_EQ(m->Files[0].Size, 300000);
  EXPECT_EQ(r.err,
            "skipped protected path: BrightfoldLauncher.exe\n"
            "skipped protected path: BrightfoldLauncherAssets/bg.png\n"
            "skipped protected path: LauncherOption.if\n");
}

TEST_F(PatchCommandsTest, ManifestRefusesWhatTheLauncherWouldRefuse) {
  RunResult r = Tool({"manifest", client_.path(), "--version", "  "});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "manifest sin version\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Tool({"manifest", client_.path()}).exit_code, 2);
  EXPECT_EQ(Tool({"manifest", client_.File("missing"), "--version", "1"}).exit_code, 2);
}

TEST_F(PatchCommandsTest, VerifyFindsExactlyTheChangedFile) {
  std::string manifest = Publish();
  RunResult same = Tool({"verify", client_.path(), "--manifest", manifest});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out, "");

  std::string item = std::string(300000, 'i');
  item[123456] = 'j';
  client_.Write("Data/Item.dat", item);
  RunResult changed = Tool({"verify", client_.path(), "--manifest", manifest});
  EXPECT_EQ(changed.exit_code, 1) << changed.err;
  EXPECT_EQ(changed.out, "Data/Item.dat\n");
  // No progress bar when standard error is not a terminal.
  EXPECT_EQ(changed.err, "");

  ASSERT_TRUE(common::os::Remove(client_.File("empty.dat")));
  changed = Tool({"verify", client_.path(), "--manifest", manifest});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_EQ(changed.out, "Data/Item.dat\nempty.dat\n");
}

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
  };
  for (const auto& c : cases) {
    RunResult r = Tool({"verify", client_.path(), "--manifest", work_.Write("m.json", c.manifest)});
    EXPECT_EQ(r.exit_code, 2) << c.manifest;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  RunResult extra = Tool({"verify", client_.path(), "--manifest",
                          work_.Write("m.json", R"({"schema":1,"version":"1"} {})")});
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_TRUE(extra.err.starts_with("manifest JSON inválido: ")) << extra.err;
  EXPECT_EQ(Tool({"verify", client_.path()}).exit_code, 2);
}

}  // namespace
