// The portable configuration trailer at the end of the launcher executable:
// the input is the end of an executable as an attacker could append it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/config.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  common::PortableConfig p = common::DecodeConfigTrailer(tail);
  FUZZ_CHECK(!p.found || p.present, "a trailer was used without its magic");
  FUZZ_CHECK(!(p.found && p.error), "a trailer was both used and refused");
  if (!p.found) {
    FUZZ_CHECK(p.config == common::DefaultConfig(), "a refused trailer left its values");
  } else {
    FUZZ_CHECK(common::ValidateConfig(p.config).has_value(), "an invalid trailer was used");
  }

  // The same bytes as the JSON text of a trailer: the encoder and the decoder
  // agree with the JSON decoder alone.
  if (size >= 1 && size <= common::kTrailerMaxJson) {
    auto direct = common::DecodePortableConfigJSON(tail);
    common::PortableConfig framed = common::DecodeConfigTrailer(common::EncodeConfigTrailer(tail));
    FUZZ_CHECK(framed.present, "an encoded trailer lost its magic");
    FUZZ_CHECK(framed.found == direct.has_value(), "the trailer frame changed the verdict");
    if (direct) {
      FUZZ_CHECK(framed.config == *direct, "the trailer frame changed the values");
    } else {
      FUZZ_CHECK(framed.error && framed.error->message() == direct.error().message(),
                 "the trailer frame changed the error", direct.error().message());
    }
  }
  return 0;
}
