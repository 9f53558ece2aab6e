// brightfold-tool config show | embed | strip

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/config/config.h"
#include "common/selfupdate/launcher_build.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "launcher_files.h"

namespace tool {
namespace {

using common::Error;
using common::Result;

constexpr const char* kConfigUsage =
    "usage: brightfold-tool config show [--exe PATH] [--file PATH]\n"
    "       brightfold-tool config embed --exe PATH --json FILE\n"
    "       brightfold-tool config strip --exe PATH\n";

// Where the trailer of an executable's bytes begins (the size when there is
// none). Fails when the magic is there but its length cannot be trusted,
// since cutting at a guessed place would damage the program.
Result<size_t> TrailerStart(const std::string& exe) {
  const size_t footer = common::kTrailerFooterSize;
  if (exe.size() < footer ||
      std::memcmp(exe.data() + exe.size() - common::kTrailerMagic.size(),
                  common::kTrailerMagic.data(), common::kTrailerMagic.size()) != 0) {
    return exe.size();
  }
  uint64_t length = 0;
  for (int i = 7; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(exe[exe.size() - footer + i]);
  }
  if (length == 0 || length > common::kTrailerMaxJson) {
    return common::Fail(common::Errorf("portable config length inválido: %d", length));
  }
  if (length > exe.size() - footer) return common::Fail(Error("portable config truncado"));
  return exe.size() - footer - length;
}

// The edit distance of two texts (insertions, deletions, substitutions).
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// What an operator most likely meant but the launcher will not do as
// written: keys it ignores, a time-out it clamps, addresses in clear text.
// The launcher accepts all of these, so they are warnings, not refusals.
std::vector<std::string> EmbedWarnings(std::string_view json_text) {
  std::vector<std::string> out;
  auto doc = common::json::Parse(common::StripUtf8Bom(json_text));
  if (!doc || !doc->is_object()) return out;
  const std::vector<std::string_view> known = common::ConfigKeys();
  for (const auto& [key, value] : doc->items()) {
    const std::string lower = common::AsciiLower(key);
    if (std::find(known.begin(), known.end(), lower) != known.end()) continue;
    std::string_view nearest;
    size_t best = SIZE_MAX;
    for (std::string_view name : known) {
      if (size_t d = Distance(lower, name); d < best) best = d, nearest = name;
    }
    out.push_back(common::Sprintf("unknown key %q: the launcher ignores it (did you mean %q?)", key,
                                  nearest));
  }
  common::Config as_written = common::DefaultConfig();
  if (common::json::DecodeValue(*doc, as_written, "")) {
    common::Config normalised = as_written;
    common::NormalizeConfig(normalised);
    if (normalised.RequestTimeoutSeconds != as_written.RequestTimeoutSeconds) {
      out.push_back(common::Sprintf(
          "request_timeout_seconds %d is outside 3..60: the launcher uses %d",
          as_written.RequestTimeoutSeconds, normalised.RequestTimeoutSeconds));
    }
    if (normalised.DownloadConnections != as_written.DownloadConnections) {
      out.push_back(common::Sprintf(
          "download_connections %d is outside 1..%d: the launcher uses %d",
          as_written.DownloadConnections, common::kMaxDownloadConnections,
          normalised.DownloadConnections));
    }
    // With a key the manifests are safe already; the payload and the access
    // document are never signed.
    const bool signed_manifests =
        std::any_of(as_written.UpdatePublicKeys.begin(), as_written.UpdatePublicKeys.end(),
                    [](const std::string& key) { return !common::TrimSpace(key).empty(); });
    const char* remedy = !signed_manifests
                             ? "use https, and sign the manifests with update_public_key"
                             : "use https: the manifests are signed, but the payload and the "
                               "access document are not";
    for (const auto& [name, address] :
         {std::pair{"api_url", as_written.APIURL}, std::pair{"panel_url", as_written.PanelURL}}) {
      if (common::AsciiLower(common::TrimSpace(address)).starts_with("http://")) {
        out.push_back(common::Sprintf(
            "%s %q is plain http: whoever is on the way can read and change what launchers "
            "receive (%s)",
            name, address, remedy));
      }
    }
  }
  return out;
}

int Show(const Args& args) {
  std::string exe = args.Get("exe").value_or(DefaultLauncherPath());
  std::string file = args.Get("file").value_or(
      common::os::JoinPath(common::os::DirName(exe), common::kConfigFileName));

  // The launcher's own order: a valid trailer wins, else the file. The
  // trailer is read once, here, so its refusal can be reported too.
  common::PortableConfig portable = common::LoadPortableConfigFromExecutable(exe);
  common::LoadedConfig loaded = portable.found && !portable.error
                                    ? common::LoadedConfig{portable.config, std::nullopt}
                                    : common::LoadConfigFor(std::nullopt, file);

  common::json::Value out = common::json::Value::object();
  if (portable.found && !portable.error) {
    out["source"] = "trailer";
  } else if (common::os::Exists(file)) {
    out["source"] = "file";
  } else {
    out["source"] = "defaults";
  }
  out["config"] = common::EncodeJsonWithEveryKey(loaded.config);
  if (portable.present && portable.error) out["trailer_error"] = portable.error->message();
  if (loaded.error) out["error"] = loaded.error->message();
  // Replaced, not thrown on: an error may quote bytes that are not UTF-8.
  PrintOut(out.dump(2, ' ', /*ensure_ascii=*/false, common::json::Value::error_handler_t::replace) +
           "\n");
  return loaded.error ? 1 : 0;
}

int Embed(const Args& args) {
  auto exe_path = args.Get("exe");
  auto json_path = args.Get("json");
  if (!exe_path || !json_path)
    return UsageError("config", "embed needs --exe and --json", kConfigUsage);

  auto json_text = common::os::ReadFile(*json_path);
  if (!json_text) return Failure(json_text.error());
  // The launcher's own check, with its own texts: what is embedded here is
  // exactly what the launcher will accept.
  if (auto config = common::DecodePortableConfigJSON(*json_text); !config) {
    return Failure(config.error());
  }
  auto exe = common::os::ReadFile(*exe_path);
  if (!exe) return Failure(exe.error());
  // A trailer on anything else would only damage that file.
  if (common::DetectExecutableKind(*exe) == common::ExecutableKind::kNone) {
    return Failure(common::Errorf("%s is not a launcher executable (neither PE nor ELF); nothing "
                                  "was written",
                                  *exe_path));
  }
  for (const std::string& warning : EmbedWarnings(*json_text)) PrintErr("warning: " + warning + "\n");
  auto start = TrailerStart(*exe);
  if (!start) return Failure(start.error());
  std::string updated = exe->substr(0, *start) + common::EncodeConfigTrailer(*json_text);
  if (auto st = common::os::WriteFileAtomic(*exe_path, updated); !st) return Failure(st.error());
  PrintOut(common::Sprintf("embedded %d bytes of configuration into %s\n", json_text->size(),
                           *exe_path));
  return 0;
}

int Strip(const Args& args) {
  auto exe_path = args.Get("exe");
  if (!exe_path) return UsageError("config", "strip needs --exe", kConfigUsage);
  auto exe = common::os::ReadFile(*exe_path);
  if (!exe) return Failure(exe.error());
  auto start = TrailerStart(*exe);
  if (!start) return Failure(start.error());
  if (*start == exe->size()) {
    PrintOut(common::Sprintf("%s has no configuration trailer\n", *exe_path));
    return 0;
  }
  if (auto st = common::os::WriteFileAtomic(*exe_path, std::string_view(*exe).substr(0, *start));
      !st) {
    return Failure(st.error());
  }
  PrintOut(common::Sprintf("removed the configuration trailer of %s\n", *exe_path));
  return 0;
}

}  // namespace

int RunConfigCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kConfigUsage);
  if (argv.empty()) return UsageError("config", "missing subcommand", kConfigUsage);
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  auto args = ParseArgs(rest, {"exe", "file", "json"}, {});
  if (!args) return UsageError("config", args.error().message(), kConfigUsage);
  if (!args->positional.empty())
    return UsageError("config", "unexpected \"" + args->positional[0] + "\"", kConfigUsage);
  if (argv[0] == "show") return Show(*args);
  if (argv[0] == "embed") return Embed(*args);
  if (argv[0] == "strip") return Strip(*args);
  return UsageError("config", "unknown subcommand \"" + argv[0] + "\"", kConfigUsage);
}

}  // namespace tool
