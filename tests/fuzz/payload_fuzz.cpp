// The launcher payload as FetchPayload decodes a CMS response body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base/json.h"
#include "common/cms/payload.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = common::json::Parse(body);
  if (!v) return 0;
  common::LauncherPayload payload;
  auto st = common::DecodeJson(*v, payload, "");
  if (!st) {
    FUZZ_CHECK(!st.error().message().empty(), "a refused payload has no error text");
    return 0;
  }
  // Decoding is a function of the document alone.
  common::LauncherPayload again;
  FUZZ_CHECK(common::DecodeJson(*v, again, "").has_value() && again == payload,
             "decoding the same document twice differs");
  return 0;
}
