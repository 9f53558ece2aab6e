// brightfold-tool config show | embed | strip, run as the operator runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "launcher/selfupdate/helper.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::LauncherProgram;
using testing_support::ReadAll;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// Runs config show and parses its standard output. The exit code is not checked here, and a parse
// failure is reported with both streams and yields an empty Value.
common::json::Value ShowJson(const std::string& exe) {
  RunResult r = RunTool({"config", "show", "--exe", exe});
  auto v = common::json::Parse(r.out);
  EXPECT_TRUE(v) << r.out << r.err;
  return v ? *v : common::json::Value();
}

// Every test works on a copy of the launcher in a fresh temporary directory, so embed and strip
// never alter the built program. A JSON file beside that copy is what show reports as the "file"
// source.
class ConfigCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = ReadAll(LauncherProgram());
    // Stops the test when the launcher could not be read. That result is treated here as the text
    // "<missing>", which would make every later comparison with original_ meaningless.
    ASSERT_NE(original_, "<missing>");
    exe_ = dir_.Write("BrightfoldLauncher.exe", original_);
    // The copy must stay runnable, because the round-trip test starts it with RunProgram after
    // embedding.
    ASSERT_TRUE(common::os::CopyPermissions(LauncherProgram(), exe_));
  }

  TempDir dir_;
  // The copy's bytes as taken in SetUp; each test compares the executable back against them.
  std::string original_;
  // Path of the copy inside dir_; writing the same name through dir_ later overwrites it.
  std::string exe_;
};

// Covers the full cycle: embed twice, show, start the configured program, strip, show again, then
// drop a JSON file beside it.
TEST_F(ConfigCommandTest, EmbedShowStripRoundTrip) {
  std::string json = dir_.Write(
      "cfg.json",
      R"({"api_url":"https://realm.test/api/v1/launcher","close_on_launch":true,"request_timeout_seconds":20})");

  RunResult embed = RunTool({"config", "embed", "--exe", exe_, "--json", json});
  ASSERT_EQ(embed.exit_code, 0) << embed.err;
  // Embedding again replaces the trailer: the file ends with exactly one.
  ASSERT_EQ(RunTool({"config", "embed", "--exe", exe_, "--json", json}).exit_code, 0);
  std::string embedded = ReadAll(exe_);
  // The expected bytes are the original program plus one trailer made from the JSON file's text. A
  // second embed that appended a second trailer instead of replacing the first would fail here.
  EXPECT_EQ(embedded, original_ + common::EncodeConfigTrailer(ReadAll(json)));

  auto shown = ShowJson(exe_);
  EXPECT_EQ(shown["source"], "trailer");
  EXPECT_EQ(shown["config"]["api_url"], "https://realm.test/api/v1/launcher");
  EXPECT_EQ(shown["config"]["close_on_launch"], true);
  EXPECT_EQ(shown["config"]["request_timeout_seconds"], 20);
  // game_executable is absent from cfg.json, so "StartGame.exe" is the default that show fills in.
  EXPECT_EQ(shown["config"]["game_executable"], "StartGame.exe");
  EXPECT_FALSE(shown.contains("error"));

  // The configured launcher still starts. Its normal start opens the window
  // and contacts the CMS, so the helper switch without its arguments stands
  // in: the program runs and answers with its usage code.
  EXPECT_EQ(RunProgram(exe_, {std::string(launcher::kSelfUpdateHelperSwitch)}).exit_code,
            launcher::kHelperUsage);

  // After strip the bytes equal the SetUp copy. With no JSON file beside it yet, show falls back
  // to "defaults".
  ASSERT_EQ(RunTool({"config", "strip", "--exe", exe_}).exit_code, 0);
  EXPECT_EQ(ReadAll(exe_), original_);
  EXPECT_EQ(ShowJson(exe_)["source"], "defaults");

  // Once a JSON file with the executable's base name sits in the same directory, show takes its
  // values and reports "file".
  dir_.Write("BrightfoldLauncher.json", R"({"game_executable":"Other.exe"})");
  auto from_file = ShowJson(exe_);
  EXPECT_EQ(from_file["source"], "file");
  EXPECT_EQ(from_file["config"]["game_executable"], "Other.exe");
}

// Each refused JSON must make embed exit 2 with an error starting with the given text and leave
// the executable byte for byte unchanged. The cases are a non-http scheme, a missing scheme, a
// string where a boolean belongs, a key too short to decode, and an empty file.
TEST_F(ConfigCommandTest, RefusedJsonLeavesTheExecutableUntouched) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"api_url":"ftp://realm.test/x"})",
       "portable config inválido: api_url inválida: usa http:// o https://"},
      {R"({"panel_url":"realm.test"})",
       "portable config inválido: panel_url inválida: usa http:// o https://"},
      {R"({"run_game_as_admin":"no"})", "portable config JSON inválido: json: cannot unmarshal"},
      {R"({"update_public_key":"ecdsa-p256:BAAA"})",
       "portable config inválido: update_public_key inválida: se espera \"ecdsa-p256:\" seguido "
       "de la base64 de 65 bytes"},
      {"", "portable config length inválido: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Every case rewrites the same bad.json.
    RunResult r = RunTool({"config", "embed", "--exe", exe_, "--json", dir_.Write("bad.json", c.json)});
    EXPECT_EQ(r.exit_code, 2);
    // The prefix match lets the text after it vary, such as the details following "cannot
    // unmarshal".
    EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    EXPECT_EQ(ReadAll(exe_), original_);
  }
}

// Combines a trailer with a zeroed length and a truncated JSON file. show exits 1 but still prints
// JSON naming the source and both errors.
TEST_F(ConfigCommandTest, ShowReportsARefusedTrailerAndABrokenFile) {
  std::string bad = dir_.Write("bad.json", R"({"api_url":"https://realm.test/"})");
  ASSERT_EQ(RunTool({"config", "embed", "--exe", exe_, "--json", bad}).exit_code, 0);
  // Damage the trailer's length field: the launcher falls back to the file.
  std::string bytes = ReadAll(exe_);
  // Zeroing the first two bytes of the footer makes the length read back as 0, as the expected
  // trailer_error shows. The footer is located kTrailerFooterSize bytes from the end.
  bytes[bytes.size() - common::kTrailerFooterSize] = 0;
  bytes[bytes.size() - common::kTrailerFooterSize + 1] = 0;
  // Same name as exe_, so this overwrites the executable under test.
  dir_.Write("BrightfoldLauncher.exe", bytes);
  // The text stops after the key, so it cannot parse.
  dir_.Write("BrightfoldLauncher.json", "{\"api_url\": ");

  RunResult r = RunTool({"config", "show", "--exe", exe_});
  // A broken configuration gives exit 1; exit 2 is reserved for misuse.
  EXPECT_EQ(r.exit_code, 1);
  auto shown = common::json::Parse(r.out);
  ASSERT_TRUE(shown) << r.out;
  EXPECT_EQ((*shown)["source"], "file");
  EXPECT_EQ((*shown)["trailer_error"], "portable config length inválido: 0");
  EXPECT_TRUE((*shown)["error"].get<std::string>().starts_with("json: "));
}

// show prints every key the launcher reads with the value it will use, those
// left at their defaults included, from whichever source it took.
TEST_F(ConfigCommandTest, ShowListsEveryKeyWithTheValueInForce) {
  // listed is compared with this vector as an ordered sequence, so show must print exactly these
  // keys in exactly this order.
  const std::vector<std::string> keys = {
      "api_url", "panel_url", "game_executable", "game_arguments", "working_directory",
      "request_timeout_seconds", "allow_launch_when_api_offline", "run_game_as_admin",
      "minimize_on_launch", "close_on_launch", "update_public_key", "verify_cache",
      "download_connections"};
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    const char* source;
    std::vector<std::pair<std::string, common::json::Value>> values;
  };
  // The second case leaves request_timeout_seconds unset and expects 10, its default, while the
  // two keys it sets take the file's values.
  const Case cases[] = {
      {"the defaults", nullptr, "defaults",
       {{"update_public_key", ""}, {"verify_cache", false}, {"download_connections", 1},
        {"close_on_launch", false}}},
      {"a file that sets some", R"({"verify_cache":true,"download_connections":4})", "file",
       {{"update_public_key", ""}, {"verify_cache", true}, {"download_connections", 4},
        {"request_timeout_seconds", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no JSON file. std::filesystem::remove returns false without throwing
    // when the file does not exist, as on the first pass.
    std::filesystem::remove(std::filesystem::u8path(dir_.File("BrightfoldLauncher.json")));
    if (c.file != nullptr) dir_.Write("BrightfoldLauncher.json", c.file);
    auto shown = ShowJson(exe_);
    EXPECT_EQ(shown["source"], c.source);
    std::vector<std::string> listed;
    // Keys are collected in the order the parsed config yields them.
    for (const auto& [key, value] : shown["config"].items()) listed.push_back(key);
    EXPECT_EQ(listed, keys);
    for (const auto& [key, value] : c.values) EXPECT_EQ(shown["config"][key], value) << key;
  }
}

// What the launcher accepts but an operator most likely did not mean is said,
// and the configuration is embedded all the same.
TEST_F(ConfigCommandTest, EmbedWarnsOfWhatTheLauncherWillNotDoAsWritten) {
  // Warnings never stop the embed, and the trailer holds the JSON exactly as written. Standard
  // error must have one line per expected warning and no more, each warning matched as a
  // substring.
  struct Case {
    std::string json;
    std::vector<std::string> warnings;  // each on its own line of standard error
  };
  // A freshly generated and correctly formatted key, so the last case's update_public_key is
  // valid.
  const std::string key =
      common::FormatPublicKey(common::PublicKeyOf(testing_support::NewSigningKey()));
  const Case cases[] = {
      {R"({"api_url":"https://realm.test/api/v1/launcher"})", {}},
      {R"({"game_exectuable":"Juego.exe","Close_On_Launch":true})",
       {"warning: unknown key \"game_exectuable\": the launcher ignores it (did you mean "
        "\"game_executable\"?)"}},
      {R"({"request_timeout_seconds":100})",
       {"warning: request_timeout_seconds 100 is outside 3..60: the launcher uses 60"}},
      {R"({"request_timeout_seconds":0})",
       {"warning: request_timeout_seconds 0 is outside 3..60: the launcher uses 3"}},
      {R"({"download_connections":4,"verify_cache":true})", {}},
      {R"({"download_connections":16})",
       {"warning: download_connections 16 is outside 1..8: the launcher uses 8"}},
      {R"({"api_url":"http://realm.test/api/v1/launcher","panel_url":"HTTP://realm.test/x"})",
       {"warning: api_url \"http://realm.test/api/v1/launcher\" is plain http: whoever is on the "
        "way can read and change what launchers receive (use https, and sign the manifests with "
        "update_public_key)\n",
        "warning: panel_url \"HTTP://realm.test/x\" is plain http"}},
      // Signed manifests already keep the files safe; the documents are not signed.
      {R"({"api_url":"http://realm.test/api/v1/launcher","update_public_key":")" + key + R"("})",
       {"warning: api_url \"http://realm.test/api/v1/launcher\" is plain http: whoever is on the "
        "way can read and change what launchers receive (use https: the manifests are signed, "
        "but the payload and the access document are not)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    RunResult r = RunTool({"config", "embed", "--exe", exe_, "--json", dir_.Write("c.json", c.json)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadAll(exe_), original_ + common::EncodeConfigTrailer(c.json));
    // Counting newline characters counts warnings, since each ends with one; an empty standard
    // error gives 0.
    size_t lines = 0;
    for (char ch : r.err) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnings.size()) << r.err;
    for (const std::string& w : c.warnings) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
  }
}

// A trailer appended to anything but a program would only damage that file.
TEST_F(ConfigCommandTest, EmbedRefusesAFileThatIsNotAnExecutable) {
  // Plain text, then text that begins with "MZ" but has no PE header after it. A check of the
  // first two bytes alone would accept the second, so the refusal shows the header is read
  // further.
  const std::string json = dir_.Write("c.json", R"({"close_on_launch":true})");
  for (const char* content : {"just text\n", "MZ but no PE header"}) {
    // The ".exe" name shows that the extension is not what is judged.
    const std::string target = dir_.Write("notes.exe", content);
    RunResult r = RunTool({"config", "embed", "--exe", target, "--json", json});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("is not a launcher executable (neither PE nor ELF)"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadAll(target), content);
  }
}

// Whatever bytes the file or the trailer hold, show prints valid JSON with
// readable errors.
TEST_F(ConfigCommandTest, ShowSurvivesInvalidUtf8AndHugeTexts) {
  // The trailer's string holds bytes that are not valid UTF-8, so it is refused and show falls
  // back to the file, which is broken too in every case.
  dir_.Write("BrightfoldLauncher.exe",
             original_ + common::EncodeConfigTrailer("{\"api_url\":\"\xff\xfe\"}"));
  const struct {
    std::string file;
    const char* error_end;
  } cases[] = {
      {"{\"api_url\":\"https://realm.test/\xc3\"}", "'"},
      {"{\"api_url\":\"" + std::string(16 << 20, 'x'), "xxx…'"},
  };
  for (const auto& c : cases) {
    dir_.Write("BrightfoldLauncher.json", c.file);
    RunResult r = RunTool({"config", "show", "--exe", exe_});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto shown = common::json::Parse(r.out);
    ASSERT_TRUE(shown) << r.out.substr(0, 500);
    EXPECT_EQ((*shown)["source"], "file");
    EXPECT_TRUE((*shown)["trailer_error"].get<std::string>().starts_with(
        "portable config JSON inválido: json: "));
    const std::string error = (*shown)["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with("json: ")) << error;
    EXPECT_TRUE(error.ends_with(c.error_end)) << error;
    // Even for a 16 MiB input, the error stays under 1000 bytes.
    EXPECT_LT(error.size(), 1000u);
  }
}

}  // namespace
