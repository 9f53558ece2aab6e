#pragma once
// Links handed to the desktop: only plain web addresses, checked before
// anything else sees them.

#include <string>
#include <string_view>

#include "launcher/ui/window_model.h"

namespace launcher::ui {

// Opens an absolute http or https address with a host; anything else opens
// nothing and leaves one warning line in the UI log. Blank text is ignored.
void openURL(WindowModel& w, std::string_view address);

// The address openURL would hand the desktop (trimmed), or "" when refused:
// not http or https, no host, user information before the host (it can make
// an address show one host and open another), a host that is not an ASCII
// name (international names open in their "xn--" form) or an IP literal, or a
// character that a shell or browser might read differently.
std::string openableURL(std::string_view address);

}  // namespace launcher::ui
