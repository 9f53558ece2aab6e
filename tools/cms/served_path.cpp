#include "served_path.h"

#include "common/base/text.h"
#include "common/os/path.h"
#include "common/os/winpath.h"

namespace cms {

bool IsReservedDeviceName(std::string_view element) {
  // The names the system's path conversion opens as devices. Under Wine,
  // opening AUX blocks the reading thread for good, so a few requests used to
  // stop the whole server.
  if (!common::winpath::DosDeviceName(element).empty()) return true;
  // Names Windows reserves although that conversion leaves them alone (COM0,
  // LPT0), or that some of its versions open as ports (a superscript digit).
  std::string_view name = element.substr(0, element.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() < 4) return false;
  std::string_view prefix = name.substr(0, 3);
  if (!common::EqualFoldAscii(prefix, "COM") && !common::EqualFoldAscii(prefix, "LPT")) {
    return false;
  }
  std::string_view digit = name.substr(3);
  return digit == "0" || digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::optional<std::string> SafeJoin(const std::string& folder, std::string_view rel) {
  std::string out = folder;
  while (!rel.empty()) {
    size_t slash = rel.find('/');
    std::string_view seg = rel.substr(0, slash);
    rel = slash == std::string_view::npos ? std::string_view{} : rel.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == ".." || seg.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
      return std::nullopt;
    }
    // Refused on every platform, not only where they are devices: no site
    // can hold such a file on Windows, a site folder moves between hosts,
    // and the Linux build then answers as the Windows one does.
    if (IsReservedDeviceName(seg)) return std::nullopt;
    out = common::os::JoinPath(out, seg);
  }
  if (out == folder) return std::nullopt;
  return out;
}

}  // namespace cms
