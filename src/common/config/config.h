#pragma once
// The launcher configuration: built-in defaults, the portable trailer appended
// to the launcher executable, and the file beside it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/base/launcher_owned_files.h"
#include "common/base/signature.h"

namespace common {

// The built-in addresses: the configured placeholder host (the build's
// BRIGHTFOLD_PLACEHOLDER_HOST) with the CMS's paths.
std::string DefaultAPIURL();
std::string DefaultPanelURL();

// The game program started when the configuration names none.
inline constexpr std::string_view kDefaultGameExecutable = "StartGame.exe";

// A record made with Config{} holds the built-in defaults.
struct Config {
  std::string APIURL = DefaultAPIURL();
  std::string PanelURL = DefaultPanelURL();
  std::string GameExecutable{kDefaultGameExecutable};
  std::string GameArguments;
  std::string WorkingDirectory = ".";
  int64_t RequestTimeoutSeconds = 10;
  bool AllowLaunchWhenAPIOffline = true;
  bool RunGameAsAdmin = true;
  bool MinimizeOnLaunch = true;
  bool CloseOnLaunch = false;
  // The operator's public keys (signature.h text form): "update_public_key"
  // holds one text, or a list of them while the realm moves to a new key; a
  // manifest signed by any of them is taken. None (or only blank texts):
  // manifests are taken unsigned, as before signatures existed.
  std::vector<std::string> UpdatePublicKeys;
  // Start-up checks trust the digests kept in BrightfoldVerifyCache.json for
  // files whose stamps have not changed (verify_cache.h); ACTUALIZAR always
  // reads every file.
  bool VerifyCache = false;
  // How many files a patch run fetches at once, each on its own connection
  // (kept within 1..kMaxDownloadConnections by NormalizeConfig).
  int64_t DownloadConnections = 1;

  bool operator==(const Config&) const = default;
};

inline constexpr int64_t kMaxDownloadConnections = 8;

// The keys of the configuration's JSON form, in the record's order: the
// ten that every launcher reads, then update_public_key, verify_cache and
// download_connections.
std::vector<std::string_view> ConfigKeys();

Status DecodeJson(const json::Value& v, Config& out, std::string_view ctx);

// The ten keys with their values, in the record's order, then
// update_public_key when a key is set (one key as a text, which launchers of
// every build read, several as a list), verify_cache when on and
// download_connections when above 1.
json::Value EncodeJson(const Config& c);

// Every key in that order, those EncodeJson leaves out at their defaults
// too (no key as an empty text): what an operator is shown.
json::Value EncodeJsonWithEveryKey(const Config& c);

inline constexpr std::string_view kTrailerMagic = "BRIGHTFOLD_PORTABLE_CFG_V1";
// Length field plus magic: the fixed end of every trailer.
inline constexpr uint64_t kTrailerFooterSize = 8 + kTrailerMagic.size();
inline constexpr uint64_t kTrailerMaxJson = 65536;

// A fresh record holding the built-in defaults (Config{}).
inline Config DefaultConfig() { return Config{}; }

// Trims the texts, drops blank key texts, fills empty game executable and
// working folder, clamps the time-out into 3..60 seconds and the download
// connections into 1..kMaxDownloadConnections.
void NormalizeConfig(Config& c);

// Success when the record is usable for CMS requests; otherwise the first
// failing rule's message (without a cause).
Status ValidateConfig(const Config& c);

// The keys that manifests must be signed with (by one of them), in the
// configured order, blank texts passed over: none when none is configured,
// an error ("update_public_key inválida: ...", or "update_public_key[%d]
// inválida: ..." for a list of several) when a text is not a key, so a
// damaged key never means "unsigned" nor "signed by the others".
Result<std::vector<PublicKey>> UpdateSigningKeys(const Config& c);

// Where a loaded configuration came from.
enum class ConfigSource { kDefaults, kTrailer, kFile };

// What LoadConfig returns: always a sound record (normalised and valid, or
// the defaults), where it came from, and an error when a source was refused.
// A refused source never contributes a single value: a half-decoded record
// could have lost the signing key or kept an unclamped time-out.
struct LoadedConfig {
  Config config;
  std::optional<Error> error;
  ConfigSource source = ConfigSource::kDefaults;
};

// The effective configuration: the trailer of the running executable when it
// is present and valid, else the file at path when it is a regular file (a
// folder or a FIFO there is refused with os::NotRegularFileError, never
// waited on) and decodes and validates,
// else the defaults. A trailer that is present but refused gives its error
// and hands over to the file; a file that cannot be read (other than being
// absent), decoded or validated gives its error and the defaults. When both
// are refused the error reads "<trailer error>; <file error>", the file's
// error as its cause.
LoadedConfig LoadConfig(std::string_view path);

// The same, with the executable given explicitly (the operator tool judges a
// launcher other than itself).
LoadedConfig LoadConfigFor(std::optional<std::string_view> executable, std::string_view path);

struct PortableConfig {
  Config config;  // DefaultConfig unless found
  bool found = false;
  std::optional<Error> error;
  bool present = false;  // the file ends in the trailer magic
};

// Decodes, normalises and validates the JSON text of a trailer, with the
// trailer's error texts ("portable config JSON inválido: %w", ...).
Result<Config> DecodePortableConfigJSON(std::string_view text);

// Decodes, normalises and validates the text of the configuration file. The
// error is the decoder's ("json: ...") or the first failing rule's, without a
// prefix.
Result<Config> DecodeConfigFileJSON(std::string_view text);

// Reads the trailer at the end of the executable file.
PortableConfig LoadPortableConfigFromExecutable(std::string_view exe_path);

// The trailer decoded from the last bytes of an executable: the whole file,
// or at least its last kTrailerFooterSize + kTrailerMaxJson bytes (a longer
// trailer is refused before its text is needed). The same record and texts as
// LoadPortableConfigFromExecutable.
PortableConfig DecodeConfigTrailer(std::string_view tail);

// The folder of the running executable, or "." when it cannot be determined.
std::string ExecutableDir();

// The trailer bytes for a JSON text: the text, its length (8 bytes, little
// endian) and the magic. The caller guarantees 1 <= json.size() <= 65536.
std::string EncodeConfigTrailer(std::string_view json);

}  // namespace common
