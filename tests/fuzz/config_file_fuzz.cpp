// The configuration file beside the launcher (BrightfoldLauncher.json), decoded
// as LoadConfigFor reads it, then normalised and validated: taken whole when
// valid, not at all otherwise.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base/json.h"
#include "common/base/text.h"
#include "common/config/config.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = common::DecodeConfigFileJSON(text);
  common::Config c = common::DefaultConfig();
  if (!common::json::DecodeText(common::StripUtf8Bom(text), c)) {
    FUZZ_CHECK(!loaded.has_value(), "a file that does not decode was taken");
    return 0;
  }
  common::NormalizeConfig(c);
  common::Config again = c;
  common::NormalizeConfig(again);
  FUZZ_CHECK(again == c, "normalising twice changed the record");
  FUZZ_CHECK(c.RequestTimeoutSeconds >= 3 && c.RequestTimeoutSeconds <= 60,
             "the time-out left its range");
  FUZZ_CHECK(!c.GameExecutable.empty() && !c.WorkingDirectory.empty(),
             "normalising left an empty executable or folder");
  bool valid = common::ValidateConfig(c).has_value();
  // The launcher takes the whole record or nothing of it.
  FUZZ_CHECK(loaded.has_value() == valid, "the file was taken against its validation");
  FUZZ_CHECK(!loaded.has_value() || *loaded == c, "the file was taken with other values");

  // What the operator tool writes back decodes to the same record.
  common::Config reread = common::DefaultConfig();
  auto st = common::json::DecodeText(common::EncodeJson(c).dump(), reread);
  FUZZ_CHECK(st.has_value(), "the written record does not decode");
  FUZZ_CHECK(reread == c, "the written record decodes to other values");
  FUZZ_CHECK(common::ValidateConfig(reread).has_value() == valid, "validation is not stable");
  return 0;
}
