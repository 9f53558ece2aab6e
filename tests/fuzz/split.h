#pragma once
// Harnesses that take several texts read them from one input, separated by
// newlines: the seeds stay readable and a mutation can move the boundary.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

// The first count - 1 lines, then the rest as the last part (empty parts when
// the input has fewer lines).
inline std::vector<std::string_view> SplitInput(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    size_t nl = rest.find('\n');
    parts.push_back(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  parts.push_back(rest);
  return parts;
}

}  // namespace fuzz
