#pragma once
// The assertion of the harnesses: a property that does not hold is a finding,
// reported with the values involved and stopped like a crash so that libFuzzer
// keeps the input.

#include <cstdio>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Violated(const char* what, const char* file, int line,
                                  std::string_view a = {}, std::string_view b = {}) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n  %.*s\n  %.*s\n", file, line, what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  __builtin_trap();
}

}  // namespace fuzz

// FUZZ_CHECK(condition, what[, a[, b]]): a and b are texts shown on failure.
#define FUZZ_CHECK(cond, what, ...)                                                   \
  do {                                                                                \
    if (!(cond)) ::fuzz::Violated(what, __FILE__, __LINE__, ##__VA_ARGS__);           \
  } while (0)
