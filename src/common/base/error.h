#pragma once
// The one error value of the system: a message, and optionally the error it
// was built from (the cause, attached by a %w verb). Results are
// std::expected<T, Error>; a function that returns a value together with an
// error (such as LoadConfig) returns a small struct instead.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace common {

class Error {
 public:
  explicit Error(std::string message, std::shared_ptr<const Error> cause = nullptr,
                 std::error_code code = {});

  // The full text, including the text of the cause where the format put it.
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The operating-system code of an error that came from the platform.
  std::error_code code() const { return code_; }

  // True when this error or any cause in its chain is a "no such file or
  // folder" error of the platform.
  bool IsNotFound() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::error_code code_;
};

template <typename T>
using Result = std::expected<T, Error>;
// Success or an error, for operations without a value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace common
