#pragma once
// printf-style formatting for every message of the system.
//
// Verbs: %d decimal integer, %s text, %t true/false, %q quoted text with
// escapes, %v a value in its default form (an error prints its text), %w the
// text of an error that Errorf keeps attached as the cause. %% prints "%".
// A verb without a matching argument prints "%!v(MISSING)"-style markers so a
// wrong format shows in the message instead of crashing.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/base/error.h"

namespace common {

class FormatArg {
 public:
  enum class Kind { kInt, kUint, kFloat, kBool, kText, kError };

  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
  FormatArg(T v) : kind_(Kind::kInt), int_(v) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
  FormatArg(T v) : kind_(Kind::kUint), uint_(v) {}
  FormatArg(double v) : kind_(Kind::kFloat), float_(v) {}
  FormatArg(bool v) : kind_(Kind::kBool), bool_(v) {}
  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const Error& e) : kind_(Kind::kError), text_(e.message()), error_(&e) {}

  Kind kind() const { return kind_; }
  int64_t as_int() const { return int_; }
  uint64_t as_uint() const { return uint_; }
  double as_float() const { return float_; }
  bool as_bool() const { return bool_; }
  std::string_view as_text() const { return text_; }
  const Error* as_error() const { return error_; }

 private:
  Kind kind_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  bool bool_ = false;
  std::string_view text_;
  const Error* error_ = nullptr;
};

// Texts given to Errorf (%s, %q, %v) are cut to this many characters, the
// rest replaced by "…": they often come from outside (a server, a file), and a
// message must stay readable in a log line or a message box whatever they hold.
// The texts of errors (%v, %w) are kept whole; their own parts were cut.
inline constexpr size_t kErrorTextLimit = 256;

// text cut after limit characters (an invalid UTF-8 byte counts as one), with
// "…" appended when anything was cut.
std::string Shorten(std::string_view text, size_t limit = kErrorTextLimit);

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args);
Error ErrorfList(std::string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatList(format, {FormatArg(args)...});
}

// An error whose message is the formatted text, with texts cut to
// kErrorTextLimit; the argument of the first %w (an Error) becomes its cause.
template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return ErrorfList(format, {FormatArg(args)...});
}

// Text in double quotes with backslash escapes for quotes, backslashes and
// control characters; invalid UTF-8 bytes print as \xNN.
std::string Quote(std::string_view text);

}  // namespace common
