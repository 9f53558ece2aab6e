// brightfold-tool launcher-info FILE: what a launcher build is, read from its
// bytes without running it: its kind of executable, the version it was built
// as, and the configuration embedded in it. Either platform's build, from
// either platform (the Windows build has no console to answer --version).

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "common/selfupdate/launcher_build.h"

namespace tool {
namespace {

constexpr const char* kLauncherInfoUsage = "usage: brightfold-tool launcher-info FILE\n";

}  // namespace

int RunLauncherInfoCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kLauncherInfoUsage);
  auto args = ParseArgs(argv, {}, {});
  if (!args) return UsageError("launcher-info", args.error().message(), kLauncherInfoUsage);
  if (args->positional.size() != 1)
    return UsageError("launcher-info", "needs one FILE", kLauncherInfoUsage);
  const std::string& path = args->positional[0];
  auto bytes = common::os::ReadFile(path);
  if (!bytes) {
    PrintErr("brightfold-tool launcher-info: " + bytes.error().message() + "\n");
    return 2;
  }
  const common::ExecutableKind kind = common::DetectExecutableKind(*bytes);
  const std::optional<std::string> version = common::LauncherBuildVersion(*bytes);
  common::PortableConfig embedded = common::DecodeConfigTrailer(*bytes);

  std::string out = common::Sprintf("file: %s\nkind: %s\nversion: %s\n", path,
                                    common::ExecutableKindName(kind),
                                    version ? *version : std::string("(none found)"));
  if (embedded.found && !embedded.error) {
    out += "configuration: embedded\n" +
           common::EncodeJsonWithEveryKey(embedded.config)
               .dump(2, ' ', false, common::json::Value::error_handler_t::replace) +
           "\n";
  } else if (embedded.present) {
    out += "configuration: embedded but refused: " +
           (embedded.error ? embedded.error->message() : std::string("?")) + "\n";
  } else {
    out += "configuration: none embedded (the launcher reads BrightfoldLauncher.json beside it, "
           "or uses its defaults)\n";
  }
  PrintOut(out);
  return kind != common::ExecutableKind::kNone && version ? 0 : 1;
}

}  // namespace tool
