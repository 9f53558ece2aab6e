#pragma once
// Which file below a served folder an address names: the one place that
// decides what the stand-in CMS may open for a request.

#include <optional>
#include <string>
#include <string_view>

namespace cms {

// The path below folder that the "/"-separated rel names, or nullopt when rel
// names the folder itself, would leave it ("..", or "\" or ":" in an
// element), or has an element that IsReservedDeviceName refuses.
std::optional<std::string> SafeJoin(const std::string& folder, std::string_view rel);

// True for a path element that Windows reserves for a device: CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, CONIN$, CONOUT$ and COM or LPT followed by a
// superscript 1, 2 or 3, with any extension and with blanks before it, in
// any letter case ("aux", "Com1.txt", "NUL .html").
bool IsReservedDeviceName(std::string_view element);

}  // namespace cms
