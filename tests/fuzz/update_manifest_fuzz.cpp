// The launcher update manifest as the self-update flow fetches it: the first
// JSON value of the body, decoded and validated. The body also serves as two
// version texts (first line and the rest) for the one version comparison.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base/json.h"
#include "common/base/version.h"
#include "common/selfupdate/update_manifest.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

void CheckVersions(std::string_view a, std::string_view b) {
  int ab = common::CompareLauncherVersions(a, b);
  int ba = common::CompareLauncherVersions(b, a);
  FUZZ_CHECK(ab >= -1 && ab <= 1 && ab == -ba, "version comparison is not antisymmetric", a, b);
  FUZZ_CHECK(common::CompareLauncherVersions(a, a) == 0, "a version differs from itself", a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::SplitInput(data, size, 2);
  CheckVersions(parts[0], parts[1]);

  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto value = common::json::ParseFirst(body);
  if (!value) return 0;
  common::LauncherUpdateManifest m;
  if (!common::json::DecodeValue(*value, m, "")) return 0;
  if (!common::ValidateLauncherUpdateManifest(m)) return 0;
  // The flow orders the accepted version numerically against its own.
  FUZZ_CHECK(m.Size > 0 && common::parseNumericVersion(m.Version).has_value(),
             "accepted a version without numeric order", m.Version);

  // What brightfold-tool publishes for an accepted manifest reads back alike.
  common::LauncherUpdateManifest again;
  auto st = common::json::DecodeValue(common::EncodeJson(m), again, "");
  FUZZ_CHECK(st.has_value() && again == m, "the published form decodes to other values");
  FUZZ_CHECK(common::ValidateLauncherUpdateManifest(again).has_value(),
             "the published form is refused");
  return 0;
}
