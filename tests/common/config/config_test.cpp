/*
 * Tests how the launcher's configuration is found, decoded, normalised, validated and written. A
 * configuration can come from a trailer appended to the executable, from a JSON file beside it, or
 * from the built-in defaults. LoadConfigFor tries the trailer first, falls back to the file, and
 * then to the defaults, carrying along any error met on the way. The helpers below build fake
 * executables with valid or damaged trailers in a temporary folder. The remaining cases cover
 * clamping, key parsing, the written key order and the install layout.
 */
#include "common/config/config.h"
#include "common/base/json.h"
#include "common/config/install_layout.h"
#include "common/config/request_timeout.h"
#include "common/os/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

// A fake executable: some program bytes, then whatever trailer a case needs.
std::string WithTrailer(std::string_view json) {
  // The explicit length of 23 keeps the embedded NUL and the byte after it: "MZ fake program
  // bytes" is 21 characters, plus the two escaped bytes. Without the length, the string would stop
  // at the NUL.
  return std::string("MZ fake program bytes\x00\x01", 23) + EncodeConfigTrailer(json);
}

// Builds a bare footer with no JSON before it, so a case can declare any length it likes. For
// example, a length of 5 gives the bytes 05 00 00 00 00 00 00 00, then kTrailerMagic.
std::string RawFooter(uint64_t length) {
  std::string out;
  // Writes the length as eight bytes, least significant first, taking one byte per shift of 8
  // bits.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  return out + std::string(kTrailerMagic);
}

// Each case writes a whole fake executable and checks three things: whether a trailer was found,
// the error prefix, and that a refused trailer leaves the defaults.
TEST(PortableConfigTest, TrailerCases) {
  const std::string kValid = R"({"api_url":"https://cms.test/api/v1/launcher","close_on_launch":true})";
  struct Case {
    const char* name;
    std::string file;
    bool found;
    std::string error;  // empty: no error
  };
  std::string at_limit = R"({"api_url":"https://cms.test/api/v1/launcher"})";
  // Pads with spaces so the JSON text is exactly 65536 bytes, the largest length accepted. The
  // case with 65537 is refused.
  at_limit += std::string(65536 - at_limit.size(), ' ');
  // The declared length must lie between 1 and 65536 and fit inside the bytes before the footer.
  // For example, "{}" plus a length of 2 is accepted, while "MZ{}" plus a length of 5 is
  // truncated.
  const Case cases[] = {
      {"shorter than the footer", std::string(33, 'x'), false, ""},
      {"no magic", std::string(200, 'x'), false, ""},
      {"magic in another case", "MZ" + std::string(8, '\x01') + "brightfold_portable_cfg_v1", false, ""},
      {"valid", WithTrailer(kValid), true, ""},
      {"valid with byte-order mark", WithTrailer("\xEF\xBB\xBF" + kValid), true, ""},
      {"length exactly 65536", WithTrailer(at_limit), true, ""},
      {"two-byte object", WithTrailer("{}"), true, ""},
      {"length zero", "MZ" + RawFooter(0), false, "portable config length inválido: 0"},
      {"length one above the limit", std::string(70000, ' ') + RawFooter(65537), false,
       "portable config length inválido: 65537"},
      {"length beyond the file", "MZ{}" + RawFooter(5), false, "portable config truncado"},
      {"length of the whole file before the footer", "{}" + RawFooter(2), true, ""},
      {"ftp address", WithTrailer(R"({"api_url":"ftp://cms.test/x"})"), false,
       "portable config inválido: api_url inválida: usa http:// o https://"},
      {"not JSON", WithTrailer("{nope"), false, "portable config JSON inválido: "},
      {"wrong type", WithTrailer(R"({"request_timeout_seconds":"10"})"), false,
       "portable config JSON inválido: json: cannot unmarshal string into field "
       "Config.request_timeout_seconds of type int64"},
  };
  // One folder serves every case, because each case overwrites the same launcher.exe.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // dir.Write returns the path of the file it wrote, which is read back as an executable.
    PortableConfig got = LoadPortableConfigFromExecutable(dir.Write("launcher.exe", c.file));
    EXPECT_EQ(got.found, c.found);
    if (c.error.empty()) {
      // Google Test evaluates the streamed message only when the check fails, so error is
      // dereferenced only when it holds a value.
      EXPECT_FALSE(got.error.has_value()) << got.error->message();
    } else {
      ASSERT_TRUE(got.error.has_value());
      // The check uses a prefix match because a JSON error appends the parser's own detail after
      // the fixed text.
      EXPECT_TRUE(got.error->message().starts_with(c.error)) << got.error->message();
    }
    if (!c.found) {
      // This also holds when found is false with no error, as with the "no magic" case.
      EXPECT_EQ(got.config, DefaultConfig()) << "a refused trailer gives the defaults";
    }
  }
}

// The outer message adds the "portable config inválido: " prefix. The validation error itself
// stays reachable, unprefixed, as the cause.
TEST(PortableConfigTest, ValidationErrorIsTheCause) {
  TempDir dir;
  auto got = LoadPortableConfigFromExecutable(
      dir.Write("l.exe", WithTrailer(R"({"api_url":"ftp://cms.test/x"})")));
  ASSERT_TRUE(got.error.has_value());
  ASSERT_NE(got.error->cause(), nullptr);
  EXPECT_EQ(got.error->cause()->message(), "api_url inválida: usa http:// o https://");
}

// Keys are matched whatever their letter case, the address is trimmed, and the time-out of 1 is
// clamped up to 3. Every key left out keeps its default.
TEST(PortableConfigTest, OmittedKeysKeepDefaultsAndValuesAreNormalised) {
  TempDir dir;
  auto got = LoadPortableConfigFromExecutable(dir.Write(
      "l.exe", WithTrailer(R"({"API_URL":" https://cms.test/api/v1/launcher ","Request_Timeout_Seconds":1})")));
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.config.APIURL, "https://cms.test/api/v1/launcher");
  EXPECT_EQ(got.config.RequestTimeoutSeconds, 3);
  EXPECT_FALSE(got.config.CloseOnLaunch);
  EXPECT_TRUE(got.config.AllowLaunchWhenAPIOffline);
  EXPECT_EQ(got.config.GameExecutable, "StartGame.exe");
}

// A missing executable reports not-found instead of silently yielding defaults, and found stays
// false.
TEST(PortableConfigTest, MissingExecutableIsAnErrorNotAConfig) {
  TempDir dir;
  auto got = LoadPortableConfigFromExecutable(dir.File("absent.exe"));
  EXPECT_FALSE(got.found);
  ASSERT_TRUE(got.error.has_value());
  EXPECT_TRUE(got.error->IsNotFound());
}

// A sound trailer replaces the file. A damaged trailer falls back to the file but keeps the
// trailer's error, and plain absence of a trailer is no error at all.
TEST(LoadConfigTest, TrailerWinsAndADamagedTrailerFallsBackToTheFileWithItsError) {
  TempDir dir;
  std::string file = dir.Write("BrightfoldLauncher.json",
                               R"({"api_url":"https://file.test/api/v1/launcher"})");
  struct Case {
    const char* name;
    std::string exe;
    std::string want_api;
    ConfigSource want_source;
    std::string want_error;  // empty: no error
  };
  const Case cases[] = {
      {"valid trailer", WithTrailer(R"({"api_url":"https://trailer.test/api/v1/launcher"})"),
       "https://trailer.test/api/v1/launcher", ConfigSource::kTrailer, ""},
      {"bad length", "MZ" + RawFooter(0), "https://file.test/api/v1/launcher", ConfigSource::kFile,
       "portable config length inválido: 0"},
      {"truncated", "MZ" + RawFooter(500), "https://file.test/api/v1/launcher",
       ConfigSource::kFile, "portable config truncado"},
      {"invalid address", WithTrailer(R"({"api_url":"ftp://x/y"})"),
       "https://file.test/api/v1/launcher", ConfigSource::kFile,
       "portable config inválido: api_url inválida: usa http:// o https://"},
      {"no trailer", "MZ plain program", "https://file.test/api/v1/launcher", ConfigSource::kFile,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedConfig got = LoadConfigFor(dir.Write("launcher.exe", c.exe), file);
    EXPECT_EQ(got.config.APIURL, c.want_api);
    EXPECT_EQ(got.source, c.want_source);
    // Mapping "no error" to an empty string lets one comparison cover both outcomes.
    EXPECT_EQ(got.error ? got.error->message() : "", c.want_error);
  }
}

// A source that fails to be read, decoded or validated gives nothing at
// all: a half-decoded file once kept the realm's address but lost its key,
// or kept a time-out of 0 (none) unclamped. The launcher takes the embedded
// configuration when it is sound (the file is then never read), else the
// defaults, and keeps the error.
TEST(LoadConfigTest, RefusedFileIsDiscardedWhole) {
  // A freshly generated key supplies a well-formed key text that the damaged cases can sit beside.
  auto signing = GeneratePrivateKey();
  ASSERT_TRUE(signing);
  const std::string key = FormatPublicKey(PublicKeyOf(*signing));
  const std::string realm = R"("api_url":"https://realm.test/api/v1/launcher")";
  const std::string unmarshal = "json: cannot unmarshal ";
  struct Case {
    const char* name;
    // Creating a directory at the file's path makes reading fail with an error other than
    // not-found.
    std::optional<std::string> file;  // nullopt: a folder stands where the file should be
    std::string error_start;          // empty: any error that is not "not found"
  };
  const Case cases[] = {
      {"wrong type after update_public_key",
       "{" + realm + R"(,"update_public_key":")" + key + R"(","close_on_launch":"no"})",
       unmarshal + "string into field Config.close_on_launch of type bool"},
      {"wrong type before update_public_key",
       "{" + realm + R"(,"close_on_launch":"no","update_public_key":")" + key + "\"}",
       unmarshal + "string into field Config.close_on_launch of type bool"},
      {"time-out 0 before a bad value",
       "{" + realm + R"(,"request_timeout_seconds":0,"run_game_as_admin":"yes"})",
       unmarshal + "string into field Config.run_game_as_admin of type bool"},
      {"key, then a bad value much later",
       R"({"update_public_key":")" + key + "\"," + realm +
           R"(,"game_arguments":"-w","minimize_on_launch":false,"working_directory":7})",
       unmarshal + "number 7 into field Config.working_directory of type string"},
      {"cut short after the key", "{" + realm + R"(,"update_public_key":")" + key + "\",",
       "json: "},
      {"an address without scheme", R"({"api_url":"word"})",
       "api_url inválida: usa http:// o https://"},
      {"a damaged key", "{" + realm + R"(,"update_public_key":"ecdsa-p256:BAAA"})",
       "update_public_key inválida: "},
      {"unreadable", std::nullopt, ""},
  };
  // The expected embedded configuration is decoded straight from the trailer's JSON, so it can be
  // compared field by field.
  const std::string trailer_json = "{" + realm + R"(,"update_public_key":")" + key + "\"}";
  auto trailer_config = DecodePortableConfigJSON(trailer_json);
  ASSERT_TRUE(trailer_config) << trailer_config.error().message();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("BrightfoldLauncher.json");
    if (c.file) {
      dir.Write("BrightfoldLauncher.json", *c.file);
    } else {
      std::filesystem::create_directory(std::filesystem::u8path(file));
    }

    // With no trailer, the refused file yields the defaults and its own error, which is never a
    // not-found error.
    LoadedConfig plain = LoadConfigFor(dir.Write("plain.exe", "MZ plain program"), file);
    EXPECT_EQ(plain.config, DefaultConfig());
    EXPECT_EQ(plain.source, ConfigSource::kDefaults);
    ASSERT_TRUE(plain.error.has_value());
    EXPECT_FALSE(plain.error->IsNotFound());
    EXPECT_TRUE(plain.error->message().starts_with(c.error_start)) << plain.error->message();

    // The same refused file leaves no trace here, because a sound trailer means the file is never
    // read.
    LoadedConfig embedded = LoadConfigFor(dir.Write("embedded.exe", WithTrailer(trailer_json)), file);
    EXPECT_EQ(embedded.config, *trailer_config);
    EXPECT_EQ(embedded.source, ConfigSource::kTrailer);
    EXPECT_FALSE(embedded.error.has_value());

    // A damaged trailer hands over to the file, which is refused in turn.
    LoadedConfig both = LoadConfigFor(dir.Write("damaged.exe", "MZ" + RawFooter(0)), file);
    EXPECT_EQ(both.config, DefaultConfig());
    ASSERT_TRUE(both.error.has_value());
    EXPECT_EQ(both.error->message(), "portable config length inválido: 0; " + plain.error->message());
    ASSERT_NE(both.error->cause(), nullptr);
    EXPECT_EQ(both.error->cause()->message(), plain.error->message());
  }
}

// An absent file is not an error; only a file that exists but is refused reports one.
TEST(LoadConfigTest, NoTrailerAndNoFileGivesExactlyTheDefaults) {
  TempDir dir;
  LoadedConfig got = LoadConfigFor(dir.Write("l.exe", "MZ"), dir.File("BrightfoldLauncher.json"));
  EXPECT_FALSE(got.error.has_value());
  EXPECT_EQ(got.config, DefaultConfig());
  // The running test program carries no trailer either.
  LoadedConfig running = LoadConfig(dir.File("BrightfoldLauncher.json"));
  EXPECT_FALSE(running.error.has_value());
  EXPECT_EQ(running.config, DefaultConfig());
}

TEST(LoadConfigTest, FileIsDecodedByTheConventionsAndNormalised) {
  struct Case {
    const char* name;
    std::string json;
    // The case uses a plain function pointer, so the captureless lambdas below convert to it and
    // build a fresh expected Config on each call.
    Config (*want)();
  };
  const Case cases[] = {
      {"timeout below the range", R"({"request_timeout_seconds":0})",
       [] { auto c = DefaultConfig(); c.RequestTimeoutSeconds = 3; return c; }},
      {"timeout above the range", R"({"request_timeout_seconds":600})",
       [] { auto c = DefaultConfig(); c.RequestTimeoutSeconds = 60; return c; }},
      {"timeout inside the range", R"({"request_timeout_seconds":45})",
       [] { auto c = DefaultConfig(); c.RequestTimeoutSeconds = 45; return c; }},
      {"blank executable and empty folder",
       "{\"game_executable\":\" \\t\\u3000\",\"working_directory\":\"\"}", DefaultConfig},
      {"unicode blanks around addresses",
       "{\"api_url\":\"\\u00a0https://a.test/api/v1/launcher\\u2003\",\"panel_url\":\"\\n \"}",
       [] { auto c = DefaultConfig(); c.APIURL = "https://a.test/api/v1/launcher"; c.PanelURL = ""; return c; }},
      {"arguments are not trimmed", R"({"game_arguments":"  -window  "})",
       [] { auto c = DefaultConfig(); c.GameArguments = "  -window  "; return c; }},
      {"keys in any letter case, unknown keys, nulls",
       R"({"CLOSE_ON_LAUNCH":true,"Run_Game_As_Admin":false,"extra":[1,2],"api_url":null})",
       [] { auto c = DefaultConfig(); c.CloseOnLaunch = true; c.RunGameAsAdmin = false; return c; }},
      {"the digest cache switched on", R"({"verify_cache":true})",
       [] { auto c = DefaultConfig(); c.VerifyCache = true; return c; }},
      {"download connections inside the range", R"({"download_connections":4})",
       [] { auto c = DefaultConfig(); c.DownloadConnections = 4; return c; }},
      {"download connections above the range", R"({"download_connections":64})",
       [] { auto c = DefaultConfig(); c.DownloadConnections = 8; return c; }},
      {"download connections below the range", R"({"download_connections":0})",
       DefaultConfig},
      {"byte-order mark", "\xEF\xBB\xBF{\"minimize_on_launch\":false}",
       [] { auto c = DefaultConfig(); c.MinimizeOnLaunch = false; return c; }},
  };
  // Each case is loaded with no executable, so the source must be the file.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedConfig got = LoadConfigFor(std::nullopt, dir.Write("BrightfoldLauncher.json", c.json));
    // The error is dereferenced in the message only if the check fails.
    EXPECT_FALSE(got.error.has_value()) << got.error->message();
    // These cases show the clamping ranges. The time-out 0 becomes 3 and 600 becomes 60. Download
    // connections of 64 become 8, and 0 falls back to the default of 1. Blank text fields return
    // to their defaults, except game arguments, which are not trimmed.
    EXPECT_EQ(got.config, c.want());
    EXPECT_EQ(got.source, ConfigSource::kFile);
  }
}

TEST(ConfigTest, AFreshRecordHoldsTheBuiltInDefaults) {
  // A value-initialised Config already holds the defaults, so DefaultConfig and Config{} agree.
  const Config c{};
  EXPECT_EQ(c.APIURL, "https://launcher.example.com/api/v1/launcher");
  EXPECT_EQ(c.PanelURL, "https://launcher.example.com/launcher");
  EXPECT_EQ(c.GameExecutable, "StartGame.exe");
  EXPECT_EQ(c.GameArguments, "");
  EXPECT_EQ(c.WorkingDirectory, ".");
  EXPECT_EQ(c.RequestTimeoutSeconds, 10);
  EXPECT_TRUE(c.AllowLaunchWhenAPIOffline);
  EXPECT_TRUE(c.RunGameAsAdmin);
  EXPECT_TRUE(c.MinimizeOnLaunch);
  EXPECT_FALSE(c.CloseOnLaunch);
  EXPECT_TRUE(c.UpdatePublicKeys.empty());
  EXPECT_FALSE(c.VerifyCache);
  EXPECT_EQ(c.DownloadConnections, 1);
  // What a launcher uses with neither a trailer nor a file.
  EXPECT_EQ(LoadConfigFor(std::nullopt, "").config, c);
}

// The written forms are those launchers of every build read: the ten keys
// always, the later ones only when they are not at their defaults.
TEST(ConfigJsonTest, WrittenFormsKeepTheirKeysOrderAndOmissions) {
  // These ten keys are always written, in this fixed order.
  const std::string ten =
      R"("api_url":"https://launcher.example.com/api/v1/launcher",)"
      R"("panel_url":"https://launcher.example.com/launcher","game_executable":"StartGame.exe",)"
      R"("game_arguments":"","working_directory":".","request_timeout_seconds":10,)"
      R"("allow_launch_when_api_offline":true,"run_game_as_admin":true,)"
      R"("minimize_on_launch":true,"close_on_launch":false)";
  struct Case {
    const char* name;
    // Each change is applied to a default Config before it is encoded.
    void (*change)(Config&);
    std::string written;  // after the ten keys
    std::string every;    // every key, after the ten
  };
  const Case cases[] = {
      {"defaults", [](Config&) {}, "",
       R"(,"update_public_key":"","verify_cache":false,"download_connections":1)"},
      {"one key", [](Config& c) { c.UpdatePublicKeys = {"k1"}; }, R"(,"update_public_key":"k1")",
       R"(,"update_public_key":"k1","verify_cache":false,"download_connections":1)"},
      {"two keys", [](Config& c) { c.UpdatePublicKeys = {"k1", "k2"}; },
       R"(,"update_public_key":["k1","k2"])",
       R"(,"update_public_key":["k1","k2"],"verify_cache":false,"download_connections":1)"},
      {"the cache and connections",
       [](Config& c) {
         c.VerifyCache = true;
         c.DownloadConnections = 4;
       },
       R"(,"verify_cache":true,"download_connections":4)",
       R"(,"update_public_key":"","verify_cache":true,"download_connections":4)"},
      {"connections at or below one", [](Config& c) { c.DownloadConnections = 0; }, "",
       R"(,"update_public_key":"","verify_cache":false,"download_connections":0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    c.change(config);
    // EncodeJson omits later keys that sit at their defaults. EncodeJsonWithEveryKey writes them
    // all, after the ten.
    const json::Value written = EncodeJson(config);
    EXPECT_EQ(written.dump(), "{" + ten + c.written + "}");
    EXPECT_EQ(EncodeJsonWithEveryKey(config).dump(), "{" + ten + c.every + "}");
    Config back;
    // Decoding normalises, so the original is normalised before comparing. For example, 0
    // connections is written as omitted, read back as 1, and NormalizeConfig turns the original 0
    // into 1 too.
    ASSERT_TRUE(json::DecodeValue(written, back, ""));
    NormalizeConfig(config);
    EXPECT_EQ(back, config);
  }
  // The key list the operator tool checks files against is the same.
  std::vector<std::string> keys;
  // The order in which EncodeJsonWithEveryKey writes its keys must match ConfigKeys() exactly, not
  // just as a set.
  const json::Value every = EncodeJsonWithEveryKey(Config{});
  for (const auto& [key, value] : every.items()) keys.push_back(key);
  const std::vector<std::string_view> listed = ConfigKeys();
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), keys);
}

// Rules are checked in the order api_url, panel_url, game_executable, and only the first failure
// is reported, with no cause. Schemes match in any letter case. An empty or all-blank panel is
// allowed, but a panel address with surrounding spaces is not trimmed here and fails.
TEST(ValidateConfigTest, FirstFailingRuleDecides) {
  struct Case {
    const char* api;
    const char* panel;
    const char* game;
    const char* want;  // nullptr: valid
  };
  const Case cases[] = {
      {"https://cms.test/api/v1/launcher", "", "Game.exe", nullptr},
      {"HTTP://cms.test:8080/x?y=1", "  ", "Game.exe", nullptr},
      {"word", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"ftp://cms.test/x", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"https://", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"/api/v1/launcher", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"https://cms.test/x", "panel.test", "Game.exe", "panel_url inválida: usa http:// o https://"},
      {"https://cms.test/x", " https://panel.test/ ", "Game.exe",
       "panel_url inválida: usa http:// o https://"},
      {"https://cms.test/x", "https://panel.test/", "", "game_executable no puede estar vacío"},
      {"word", "panel.test", "", "api_url inválida: usa http:// o https://"},
  };
  for (const auto& c : cases) {
    // The trace joins the three inputs, since the cases have no names.
    SCOPED_TRACE(std::string(c.api) + " | " + c.panel + " | " + c.game);
    Config cfg = DefaultConfig();
    cfg.APIURL = c.api;
    cfg.PanelURL = c.panel;
    cfg.GameExecutable = c.game;
    auto st = ValidateConfig(cfg);
    if (c.want == nullptr) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), c.want);
      EXPECT_EQ(st.error().cause(), nullptr);
    }
  }
}

// An absent key means unsigned; a damaged one never does.
TEST(UpdateSigningKeyTest, AbsentValidAndDamagedKeys) {
  // A blank entry counts as no key. A valid key is trimmed before parsing. A truncated key is
  // refused, and ValidateConfig reports the same message.
  auto key = GeneratePrivateKey();
  ASSERT_TRUE(key);
  const std::string text = FormatPublicKey(PublicKeyOf(*key));
  Config cfg = DefaultConfig();
  for (const char* absent : {"", "  \t"}) {
    cfg.UpdatePublicKeys = {absent};
    auto got = UpdateSigningKeys(cfg);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
  }
  cfg.UpdatePublicKeys = {" " + text + "\n"};
  auto got = UpdateSigningKeys(cfg);
  ASSERT_TRUE(got && got->size() == 1);
  EXPECT_EQ((*got)[0].point, PublicKeyOf(*key).point);
  EXPECT_TRUE(ValidateConfig(cfg));

  // Dropping the last 8 characters damages the key while it stays non-blank.
  cfg.UpdatePublicKeys = {text.substr(0, text.size() - 8)};
  got = UpdateSigningKeys(cfg);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("update_public_key inválida: se espera"))
      << got.error().message();
  auto st = ValidateConfig(cfg);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), got.error().message());
}

// While a realm moves to a new key, update_public_key holds a list; one key
// stays the text that launchers of every build read, and every listed text
// must be a key.
TEST(UpdateSigningKeyTest, OneTextOrAListOfKeys) {
  // value() is used directly because key generation is expected to succeed here.
  const std::string a = FormatPublicKey(PublicKeyOf(GeneratePrivateKey().value()));
  const std::string b = FormatPublicKey(PublicKeyOf(GeneratePrivateKey().value()));
  const std::string realm = R"("api_url":"https://realm.test/api/v1/launcher")";
  // A list keeps its order, trims each text, and drops blank texts and nulls. An empty list means
  // no keys. A bad entry is reported with its index, for example [1] for the second element.
  const struct {
    const char* name;
    std::string keys;  // the JSON value of update_public_key
    std::vector<std::string> texts;
    std::string error_start;  // empty: accepted
  } cases[] = {
      {"one text", "\"" + a + "\"", {a}, ""},
      {"a list", "[\"" + b + "\", \" " + a + "\"]", {b, a}, ""},
      {"a list of one", "[\"" + a + "\"]", {a}, ""},
      {"blank texts in a list", "[\" \", \"" + a + "\", null]", {a}, ""},
      {"an empty list", "[]", {}, ""},
      {"a damaged key in a list", "[\"" + b + "\", \"ecdsa-p256:BAAA\"]", {},
       "update_public_key[1] inválida: se espera \"ecdsa-p256:\""},
      {"a number in a list", "[\"" + b + "\", 7]", {},
       "json: cannot unmarshal number 7 into field Config.update_public_key of type string"},
      {"an object", "{\"key\": \"" + a + "\"}", {},
       "json: cannot unmarshal object into field Config.update_public_key of type string or "
       "[]string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = DecodeConfigFileJSON("{" + realm + ",\"update_public_key\":" + c.keys + "}");
    if (!c.error_start.empty()) {
      ASSERT_FALSE(config);
      EXPECT_TRUE(config.error().message().starts_with(c.error_start)) << config.error().message();
      continue;
    }
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->UpdatePublicKeys, c.texts);
    auto keys = UpdateSigningKeys(*config);
    ASSERT_TRUE(keys) << keys.error().message();
    ASSERT_EQ(keys->size(), c.texts.size());
    // Formatting each parsed key gives back exactly the stored, trimmed text.
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(FormatPublicKey((*keys)[i]), c.texts[i]);

    // Written again as it was read: one key as a text, several as a list.
    const json::Value written = EncodeJson(*config);
    if (c.texts.empty()) {
      EXPECT_FALSE(written.contains("update_public_key"));
    } else if (c.texts.size() == 1) {
      EXPECT_EQ(written["update_public_key"], c.texts[0]);
    } else {
      EXPECT_EQ(written["update_public_key"], json::Value(c.texts));
    }
    EXPECT_EQ(DecodeConfigFileJSON(written.dump()).value(), *config);
  }
}

TEST(TimeoutForConfigTest, ClampsIntoThreeToSixtySeconds) {
  // Values are clamped into 3 to 60 seconds inclusive. For example, -5 becomes 3 and 61 becomes
  // 60.
  const std::pair<int64_t, int64_t> cases[] = {{1, 3}, {3, 3}, {45, 45}, {60, 60}, {61, 60}, {-5, 3}};
  for (auto [in, want] : cases) {
    Config c = DefaultConfig();
    c.RequestTimeoutSeconds = in;
    EXPECT_EQ(TimeoutForConfig(c), std::chrono::seconds(want)) << in;
  }
}

// Every path in the layout is the executable's folder joined with a fixed name. The folder must be
// something other than ".", so the files do not follow the current directory.
TEST(InstallLayoutTest, EveryFileLiesBesideTheExecutable) {
  InstallLayout layout = RunningInstallLayout();
  EXPECT_EQ(layout.Dir, ExecutableDir());
  EXPECT_NE(ExecutableDir(), ".");
  const std::pair<std::string, const char*> files[] = {
      {layout.ConfigFile, "BrightfoldLauncher.json"},
      {layout.UILog, "BrightfoldLauncher_ui.log"},
      {layout.LauncherOption, "LauncherOption.if"},
      {layout.DisplayPrefs, "BrightfoldDisplay.json"},
      {layout.AssetsDir, "BrightfoldLauncherAssets"},
      {layout.VerifyCache, "BrightfoldVerifyCache.json"},
      {layout.InstalledManifest, "BrightfoldInstalled.json"},
  };
  for (const auto& [path, name] : files) {
    EXPECT_EQ(path, os::JoinPath(ExecutableDir(), name));
  }
  // The layout's folder must also be the folder holding the executable path it records.
  EXPECT_EQ(os::DirName(layout.Executable), layout.Dir);
}

}  // namespace
}  // namespace common
