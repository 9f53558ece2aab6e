/*
 * Reads, checks and writes the launcher configuration. One field table, kConfigFields, drives
 * decoding, both encodings and the key list. Each source, whether the trailer appended to the
 * executable or the file beside it, is decoded into a default-filled record and then passed
 * through NormalizeConfig and ValidateConfig. A record that fails any step is dropped whole.
 * LoadConfigFor tries the trailer, then the file, then the defaults, gathering the errors of
 * refused sources. EncodeConfigTrailer builds the layout DecodeConfigTrailer reads: JSON text, an
 * eight-byte little-endian length, then kTrailerMagic.
 */
#include "common/config/config.h"
#include "common/config/request_timeout.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/base/url.h"
#include "common/os/file.h"
#include "common/os/path.h"

#ifndef BRIGHTFOLD_PLACEHOLDER_HOST
// Used only when the build does not define the host; DefaultAPIURL and DefaultPanelURL both build
// on it.
#define BRIGHTFOLD_PLACEHOLDER_HOST "launcher.example.com"
#endif

namespace common {
namespace {

// update_public_key: one text, or a list of texts.
Status DecodeKeyTexts(const json::Value& v, Config& c, std::string_view ctx) {
  // A single text replaces the whole list with one entry, whatever the record held before.
  if (v.is_string()) {
    c.UpdatePublicKeys = {v.get<std::string>()};
    return {};
  }
  // Numbers, booleans, objects and null are refused with a type error naming ctx.
  if (!v.is_array()) return Fail(json::TypeError(v, ctx, "string or []string"));
  return json::DecodeValue(v, c.UpdatePublicKeys, ctx);
}

// One key as a text, which launchers of every build read; several as a list.
json::Value EncodeKeyTexts(const Config& c) {
  const std::vector<std::string>& keys = c.UpdatePublicKeys;
  if (keys.size() == 1) return keys[0];
  // An empty list becomes an empty text; the field's predicate keeps update_public_key out of
  // EncodeJson then, so this only shows in EncodeJsonWithEveryKey.
  if (keys.empty()) return "";
  return keys;
}

// The keys after the first ten are written only when they differ from what
// launchers without them do, so that those launchers read our files alike.
constexpr json::RecordField<Config> kConfigFields[] = {
    json::Member<&Config::APIURL>("api_url"),
    json::Member<&Config::PanelURL>("panel_url"),
    json::Member<&Config::GameExecutable>("game_executable"),
    json::Member<&Config::GameArguments>("game_arguments"),
    json::Member<&Config::WorkingDirectory>("working_directory"),
    json::Member<&Config::RequestTimeoutSeconds>("request_timeout_seconds"),
    json::Member<&Config::AllowLaunchWhenAPIOffline>("allow_launch_when_api_offline"),
    json::Member<&Config::RunGameAsAdmin>("run_game_as_admin"),
    json::Member<&Config::MinimizeOnLaunch>("minimize_on_launch"),
    json::Member<&Config::CloseOnLaunch>("close_on_launch"),
    {"update_public_key", DecodeKeyTexts, EncodeKeyTexts,
     [](const Config& c) { return !c.UpdatePublicKeys.empty(); }},
    json::Member<&Config::VerifyCache>("verify_cache", [](const Config& c) { return c.VerifyCache; }),
    json::Member<&Config::DownloadConnections>(
        "download_connections", [](const Config& c) { return c.DownloadConnections > 1; }),
};

}  // namespace

std::string DefaultAPIURL() {
  return std::string("https://") + BRIGHTFOLD_PLACEHOLDER_HOST + "/api/v1/launcher";
}

std::string DefaultPanelURL() {
  return std::string("https://") + BRIGHTFOLD_PLACEHOLDER_HOST + "/launcher";
}

std::vector<std::string_view> ConfigKeys() {
  std::vector<std::string_view> keys;
  for (const auto& f : kConfigFields) keys.push_back(f.key);
  return keys;
}

// update_public_key is decoded by DecodeKeyTexts rather than as a plain member, so a single text
// is accepted as well as a list.
Status DecodeJson(const json::Value& v, Config& c, std::string_view ctx) {
  return json::DecodeRecord(v, "Config", ctx, kConfigFields, c);
}

json::Value EncodeJson(const Config& c) { return json::EncodeRecord(c, kConfigFields); }

json::Value EncodeJsonWithEveryKey(const Config& c) {
  return json::EncodeRecord(c, kConfigFields, json::Keys::kEvery);
}

// Example: a time-out of 0 becomes 3 and 120 becomes 60, download connections of 0 become 1 and 20
// become 8, and keys {" a ", "  "} become {"a"}. GameArguments is left untrimmed.
void NormalizeConfig(Config& c) {
  c.APIURL = std::string(TrimSpace(c.APIURL));
  c.PanelURL = std::string(TrimSpace(c.PanelURL));
  c.GameExecutable = std::string(TrimSpace(c.GameExecutable));
  if (c.GameExecutable.empty()) c.GameExecutable = kDefaultGameExecutable;
  c.WorkingDirectory = std::string(TrimSpace(c.WorkingDirectory));
  if (c.WorkingDirectory.empty()) c.WorkingDirectory = ".";
  c.RequestTimeoutSeconds = ClampRequestTimeoutSeconds(c.RequestTimeoutSeconds);
  c.DownloadConnections = std::clamp<int64_t>(c.DownloadConnections, 1, kMaxDownloadConnections);
  std::vector<std::string> keys;
  for (const std::string& key : c.UpdatePublicKeys) {
    if (std::string_view text = TrimSpace(key); !text.empty()) keys.emplace_back(text);
  }
  c.UpdatePublicKeys = std::move(keys);
}

namespace {

bool IsHttpURL(std::string_view text) {
  auto u = url::ParseRequestURI(text);
  return u && !u->scheme.empty() && !u->host.empty() &&
         (u->scheme == "http" || u->scheme == "https");
}

}  // namespace

// Checks run in order and the first failure is returned: API URL, then the panel URL (a blank one
// passes), then the game executable, then the signing keys, whose error keeps only its message.
Status ValidateConfig(const Config& c) {
  if (!IsHttpURL(c.APIURL)) return Fail(Error("api_url inválida: usa http:// o https://"));
  if (!TrimSpace(c.PanelURL).empty() && !IsHttpURL(c.PanelURL)) {
    return Fail(Error("panel_url inválida: usa http:// o https://"));
  }
  if (c.GameExecutable.empty()) return Fail(Error("game_executable no puede estar vacío"));
  if (auto keys = UpdateSigningKeys(c); !keys) return Fail(Error(keys.error().message()));
  return {};
}

// Blank texts are skipped but still counted by i, so for {"", "bad"} the error names
// update_public_key[1]; a list of exactly one entry gets the unindexed message instead.
Result<std::vector<PublicKey>> UpdateSigningKeys(const Config& c) {
  std::vector<PublicKey> keys;
  for (size_t i = 0; i < c.UpdatePublicKeys.size(); ++i) {
    const std::string_view text = c.UpdatePublicKeys[i];
    if (TrimSpace(text).empty()) continue;
    auto key = ParsePublicKey(text);
    if (!key) {
      if (c.UpdatePublicKeys.size() == 1) {
        return Fail(Errorf("update_public_key inválida: %w", key.error()));
      }
      return Fail(Errorf("update_public_key[%d] inválida: %w", i, key.error()));
    }
    keys.push_back(*key);
  }
  return keys;
}

// The length bound matches DecodeConfigTrailer's, so empty or oversized text is refused before
// parsing; a UTF-8 byte order mark is stripped before decoding.
Result<Config> DecodePortableConfigJSON(std::string_view text) {
  if (text.empty() || text.size() > kTrailerMaxJson) {
    return Fail(Errorf("portable config length inválido: %d", text.size()));
  }
  Config c = DefaultConfig();
  if (auto st = json::DecodeText(StripUtf8Bom(text), c); !st) {
    return Fail(Errorf("portable config JSON inválido: %w", st.error()));
  }
  NormalizeConfig(c);
  if (auto st = ValidateConfig(c); !st) {
    return Fail(Errorf("portable config inválido: %w", st.error()));
  }
  return c;
}

// Outcomes: too short or without the magic gives present false and no error, as there is no
// trailer; a bad length, truncation or invalid JSON gives present true with an error; success sets
// found and config.
PortableConfig DecodeConfigTrailer(std::string_view tail) {
  PortableConfig out{DefaultConfig(), false, std::nullopt, false};
  auto fail = [&out](Error e) {
    out.error = std::move(e);
    return out;
  };
  if (tail.size() < kTrailerFooterSize) return out;
  std::string_view footer = tail.substr(tail.size() - kTrailerFooterSize);
  if (footer.substr(8) != kTrailerMagic) return out;
  out.present = true;
  uint64_t length = 0;
  // Little-endian read of the footer's first eight bytes: 2C 01 00 00 00 00 00 00 gives 300.
  for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(footer[i]);
  if (length == 0 || length > kTrailerMaxJson) {
    return fail(Errorf("portable config length inválido: %d", length));
  }
  // The JSON must fit in the bytes before the footer; the size check above guarantees the
  // subtraction cannot wrap.
  if (length > tail.size() - kTrailerFooterSize) return fail(Error("portable config truncado"));

  auto config = DecodePortableConfigJSON(
      tail.substr(tail.size() - kTrailerFooterSize - length, static_cast<size_t>(length)));
  if (!config) return fail(config.error());
  out.config = std::move(*config);
  out.found = true;
  return out;
}

PortableConfig LoadPortableConfigFromExecutable(std::string_view exe_path) {
  PortableConfig out{DefaultConfig(), false, std::nullopt, false};
  auto fail = [&out](Error e) {
    out.error = std::move(e);
    return out;
  };
  auto file = os::File::OpenRead(exe_path);
  if (!file) return fail(file.error());
  auto size = file->Size();
  if (!size) return fail(size.error());
  // Only the end of the executable can hold a trailer the decoder accepts.
  uint64_t tail_size = std::min<uint64_t>(*size, kTrailerFooterSize + kTrailerMaxJson);
  std::string tail(static_cast<size_t>(tail_size), '\0');
  if (auto st = file->ReadFullAt(*size - tail_size, tail.data(), tail.size()); !st) {
    return fail(st.error());
  }
  (void)file->Close();
  return DecodeConfigTrailer(tail);
}

Result<Config> DecodeConfigFileJSON(std::string_view text) {
  Config c = DefaultConfig();
  if (auto st = json::DecodeText(StripUtf8Bom(text), c); !st) return Fail(st.error());
  NormalizeConfig(c);
  if (auto st = ValidateConfig(c); !st) return Fail(st.error());
  return c;
}

// Precedence is trailer, then file, then defaults; a source counts only when it decodes,
// normalises and validates.
LoadedConfig LoadConfigFor(std::optional<std::string_view> executable, std::string_view path) {
  std::optional<Error> trailer_error;
  if (executable.has_value()) {
    PortableConfig portable = LoadPortableConfigFromExecutable(*executable);
    // A usable trailer wins outright and the file is not read at all.
    if (portable.found && !portable.error) {
      return LoadedConfig{std::move(portable.config), std::nullopt, ConfigSource::kTrailer};
    }
    // The operator embedded a configuration that cannot be used: the file
    // takes over, and the launcher says so. An executable that cannot be
    // read or carries no trailer is not an error.
    if (portable.present) trailer_error = std::move(portable.error);
  }
  std::optional<Error> file_error;
  // Anything but a regular file (a FIFO would block the start) is an error.
  if (auto content = os::ReadRegularFile(path)) {
    auto config = DecodeConfigFileJSON(*content);
    // A usable file still carries the trailer's error, so the refusal of the embedded
    // configuration is reported.
    if (config) return LoadedConfig{std::move(*config), std::move(trailer_error), ConfigSource::kFile};
    file_error = config.error();
  } else if (!content.error().IsNotFound()) {
    file_error = content.error();
  }
  LoadedConfig out{DefaultConfig(), std::nullopt, ConfigSource::kDefaults};
  if (trailer_error && file_error) {
    // When both are refused they form one message, trailer first, with the file's error as the
    // wrapped cause.
    out.error = Errorf("%v; %w", *trailer_error, *file_error);
  } else {
    out.error = trailer_error ? std::move(trailer_error) : std::move(file_error);
  }
  return out;
}

LoadedConfig LoadConfig(std::string_view path) {
  auto exe = os::ExecutablePath();
  // Without the executable's path no trailer can be checked, only the file.
  if (!exe) return LoadConfigFor(std::nullopt, path);
  return LoadConfigFor(*exe, path);
}

std::string ExecutableDir() {
  auto exe = os::ExecutablePath();
  if (!exe) return ".";
  return os::DirName(*exe);
}

// Inverse of the decoder's loop: 300 bytes of JSON are followed by 2C 01 00 00 00 00 00 00 and
// then the magic.
std::string EncodeConfigTrailer(std::string_view json) {
  std::string out(json);
  uint64_t length = json.size();
  for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  out += kTrailerMagic;
  return out;
}

}  // namespace common
