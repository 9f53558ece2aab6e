/*
 * Returns the value of the first header whose name matches with ASCII case ignored, so later
 * fields of the same name are never seen.
 */
#include "common/base/text.h"
#include "common/net/http.h"

namespace common::http {

std::optional<std::string_view> FindHeader(const ResponseHead& head, std::string_view name) {
  for (const Header& h : head.headers) {
    if (EqualFoldAscii(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

}  // namespace common::http
