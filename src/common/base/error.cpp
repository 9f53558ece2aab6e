/*
 * Builds error values and searches a cause chain for the platform's not-found code.
 */
#include "common/base/error.h"

namespace common {

Error::Error(std::string message, std::shared_ptr<const Error> cause, std::error_code code)
    : message_(std::move(message)), cause_(std::move(cause)), code_(code) {}

// A match anywhere in the chain is enough.
bool Error::IsNotFound() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->code_ == std::errc::no_such_file_or_directory) return true;
  }
  return false;
}

}  // namespace common
