// The access document as FetchAccessControl decodes a CMS response body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base/json.h"
#include "common/cms/access.h"
#include "fuzz_check.h"

// Only bodies that parse as JSON are decoded. A refused document must carry an error text, and an
// accepted one must decode equal a second time into a fresh AccessControl.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = common::json::Parse(body);
  if (!v) return 0;
  common::AccessControl access;
  auto st = common::DecodeJson(*v, access, "");
  if (!st) {
    FUZZ_CHECK(!st.error().message().empty(), "a refused document has no error text");
    return 0;
  }
  common::AccessControl again;
  FUZZ_CHECK(common::DecodeJson(*v, again, "").has_value() && again == access,
             "decoding the same document twice differs");
  return 0;
}
