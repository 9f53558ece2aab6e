/*
 * Tests the launcher update manifest without a network. They check validation rules in the order
 * they are applied, with their exact texts, and the manifest's JSON decoding and encoding. They
 * also cover the manifest fetch timeout rule and the signature check that tells a program of this
 * platform from other files. Building a manifest from a file on disk is tested too, along with the
 * order in which it refuses bad input.
 */
#include "common/config/request_timeout.h"
#include "common/base/json.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/native_executable.h"
#include "common/selfupdate/update_manifest.h"
#include "common/selfupdate/update_manifest_fetch.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::SiblingProgram;
using testing_support::TempDir;

constexpr char kSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr char kShaUpper[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// Passes every rule; each case below changes only what it tests.
LauncherUpdateManifest ValidManifest() {
  LauncherUpdateManifest m;
  m.Schema = 1;
  m.Version = "1.4.0";
  m.FileURL = "/downloads/BrightfoldLauncher.exe";
  m.Size = 1234;
  m.SHA256 = kSha;
  return m;
}

// The text for a download that is not a program of this platform.
std::string NotExecutableText() {
  // Picks the PE text when the signature is "MZ", and the ELF text otherwise.
  return NativeExecutableSignature() == "MZ"
             ? "launcher descargado no es un ejecutable PE válido"
             : "launcher descargado no es un ejecutable ELF válido";
}

TEST(LauncherUpdateManifestTest, ValidationRulesInOrderWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(LauncherUpdateManifest&)> change;
    const char* want;  // nullptr: accepted
  };
  const Case cases[] = {
      {"valid", [](auto&) {}, nullptr},
      {"schema missing", [](auto& m) { m.Schema = 0; }, "launcher update schema inválido: 0"},
      {"schema 2", [](auto& m) { m.Schema = 2; }, "launcher update schema inválido: 2"},
      {"schema decides first",
       [](auto& m) {
         m.Schema = 3;
         m.Version = "x";
         m.Size = 0;
       },
       "launcher update schema inválido: 3"},
      {"two-part version", [](auto& m) { m.Version = "1.4"; }, nullptr},
      {"version with v and blanks", [](auto& m) { m.Version = " v1.4.0.2 "; }, nullptr},
      {"pre-release version", [](auto& m) { m.Version = "1.4.0-beta"; },
       "launcher update version inválida: \"1.4.0-beta\""},
      {"version quoted as given", [](auto& m) { m.Version = " 2 "; },
       "launcher update version inválida: \" 2 \""},
      {"version number past 64 bits", [](auto& m) { m.Version = "1.99999999999999999999"; },
       "launcher update version inválida: \"1.99999999999999999999\""},
      {"blank file_url", [](auto& m) { m.FileURL = " \t "; }, "launcher update sin file_url"},
      {"size 0", [](auto& m) { m.Size = 0; }, "launcher update size inválido"},
      {"negative size", [](auto& m) { m.Size = -5; }, "launcher update size inválido"},
      {"63 digits", [](auto& m) { m.SHA256.pop_back(); }, "launcher update SHA-256 inválido"},
      {"not hexadecimal", [](auto& m) { m.SHA256[10] = 'g'; }, "launcher update SHA-256 inválido"},
      {"upper-case digest", [](auto& m) { m.SHA256 = kShaUpper; }, nullptr},
      {"digest with blanks", [](auto& m) { m.SHA256 = " " + m.SHA256 + "\n"; }, nullptr},
  };
  for (const auto& c : cases) {
    LauncherUpdateManifest m = ValidManifest();
    // Each case changes a fresh copy.
    c.change(m);
    auto st = ValidateLauncherUpdateManifest(m);
    if (c.want == nullptr) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().message(), c.want) << c.name;
    }
  }
}

TEST(LauncherUpdateManifestTest, DecodesByTheJsonConventionsAndEncodesBack) {
  // Key names match in any letter case, and unknown keys such as extra are ignored.
  auto v = json::Parse(R"({"SCHEMA":1,"Version":"1.4.0","file_url":"/l.exe","size":7,
                           "sha256":"ABC","generated_at":"2025-03-01T18:04:05Z","extra":[1]})");
  ASSERT_TRUE(v);
  LauncherUpdateManifest m;
  ASSERT_TRUE(json::DecodeValue(*v, m, ""));
  EXPECT_EQ(m.Schema, 1);
  EXPECT_EQ(m.Version, "1.4.0");
  EXPECT_EQ(m.FileURL, "/l.exe");
  EXPECT_EQ(m.Size, 7);
  // Decoding does not validate, so a three-letter digest comes through.
  EXPECT_EQ(m.SHA256, "ABC");
  EXPECT_EQ(m.GeneratedAt, "2025-03-01T18:04:05Z");

  LauncherUpdateManifest back;
  ASSERT_TRUE(json::DecodeValue(EncodeJson(m), back, ""));
  EXPECT_EQ(back, m);
  // Encoding writes lower-case keys in a fixed order, with generated_at after version.
  EXPECT_EQ(EncodeJson(m).dump(),
            R"({"schema":1,"version":"1.4.0","generated_at":"2025-03-01T18:04:05Z",)"
            R"("file_url":"/l.exe","size":7,"sha256":"ABC"})");

  LauncherUpdateManifest wrong;
  // A size given as a string is refused.
  EXPECT_FALSE(json::DecodeValue(*json::Parse(R"({"size":"7"})"), wrong, ""));
}

TEST(LauncherUpdateManifestTest, TimeoutIsTenSecondsBelowThreeAndUnboundedAbove) {
  // Below 3 the timeout falls back to 10 seconds; from 3 on it is used as configured, with no
  // upper limit.
  const std::pair<int64_t, int64_t> cases[] = {{-1, 10}, {0, 10}, {2, 10},   {3, 3},
                                               {45, 45}, {60, 60}, {600, 600}};
  for (auto [configured, want] : cases) {
    Config c = DefaultConfig();
    c.RequestTimeoutSeconds = configured;
    EXPECT_EQ(LauncherManifestTimeout(c), std::chrono::seconds(want)) << configured;
  }
}

TEST(LauncherUpdateManifestTest, NativeExecutableCheck) {
  TempDir dir;
  std::string sig(NativeExecutableSignature());
  EXPECT_TRUE(CheckNativeExecutable(dir.Write("ok", sig + "rest of the program")));
  // A file holding only the signature is accepted.
  EXPECT_TRUE(CheckNativeExecutable(dir.Write("exact", sig)));
  // Empty, one byte short, the wrong first bytes, and a script.
  for (std::string bad : {std::string(), sig.substr(0, sig.size() - 1), std::string("ZM rest"),
                          std::string("#!/bin/sh\n")}) {
    auto st = CheckNativeExecutable(dir.Write("bad", bad));
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().message(), NotExecutableText());
  }
  auto missing = CheckNativeExecutable(dir.File("missing"));
  ASSERT_FALSE(missing);
  // A missing file gives a not-found error, not the not-executable text.
  EXPECT_TRUE(missing.error().IsNotFound());
}

TEST(LauncherUpdateManifestTest, MadeManifestDescribesTheFileAndIsAccepted) {
  // A real program built alongside the tests, so it carries the native signature.
  std::string program = SiblingProgram("brightfold-tool");
  // Blanks are trimmed from version and URL, and the timestamp is kept as given.
  auto m = MakeLauncherUpdateManifest(program, " 1.4.0 ", " https://cdn.test/l.exe ",
                                      "2025-03-01T18:04:05+01:00");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Schema, 1);
  EXPECT_EQ(m->Version, "1.4.0");
  EXPECT_EQ(m->FileURL, "https://cdn.test/l.exe");
  EXPECT_EQ(m->GeneratedAt, "2025-03-01T18:04:05+01:00");
  auto content = os::ReadFile(program);
  ASSERT_TRUE(content);
  EXPECT_EQ(m->Size, static_cast<int64_t>(content->size()));
  EXPECT_EQ(m->SHA256, Sha256Hex(*content));
  EXPECT_TRUE(ValidateLauncherUpdateManifest(*m));

  TempDir dir;
  struct Case {
    std::string exe;
    const char* version;
    const char* url;
    std::string want;
  };
  const Case refused[] = {
      {program, "1.4.0-rc1", "/l.exe", "launcher update version inválida: \"1.4.0-rc1\""},
      {program, "1.4.0", " ", "launcher update sin file_url"},
      {dir.Write("empty.exe", ""), "1.4.0", "/l.exe", "launcher update size inválido"},
      {dir.Write("notes.txt", "release notes"), "1.4.0", "/l.exe", NotExecutableText()},
  };
  for (const auto& c : refused) {
    auto r = MakeLauncherUpdateManifest(c.exe, c.version, c.url, "");
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().message(), c.want);
  }
  EXPECT_FALSE(MakeLauncherUpdateManifest(dir.File("missing.exe"), "1.4.0", "/l.exe", ""));
}

}  // namespace
}  // namespace common
