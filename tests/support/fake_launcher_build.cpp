/*
 * Builds a zero-filled 0x80-byte header stamped with the platform's signature. It then appends the
 * version marker twice and, optionally, an encoded configuration trailer.
 */
#include "support/fake_launcher_build.h"

#include "common/base/version.h"
#include "common/config/config.h"

namespace testing_support {

std::string FakeLauncherBuild(common::ExecutableKind kind, const std::string& version,
                              const std::string& config_json) {
  std::string bytes(0x80, '\0');
  if (kind == common::ExecutableKind::kWindows) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // e_lfanew at offset 0x3C holds 0x40, so the "PE\0\0" signature written next sits at offset
    // 0x40, inside the 0x80 bytes.
    bytes[0x3C] = 0x40;
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  } else {
    bytes.replace(0, 4, "\x7F" "ELF");
  }
  const std::string marker(common::kLauncherVersionMarker);
  bytes += marker + std::string(1, '\0');  // the reader's own text, as in every real build
  bytes += marker + version + std::string(1, '\0');
  if (!config_json.empty()) bytes += common::EncodeConfigTrailer(config_json);
  return bytes;
}

}  // namespace testing_support
