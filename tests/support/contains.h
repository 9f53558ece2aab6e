#pragma once

#include <string_view>

namespace testing_support {

// True when part occurs in text.
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace testing_support
