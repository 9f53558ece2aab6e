#pragma once
// The JSON value type alone, for headers that declare functions taking or
// giving one: the whole library (json.h) is for the files that build, read or
// decode values, and costs every file that includes it several times its own
// compile time.

#include <nlohmann/json_fwd.hpp>

namespace common::json {

// Object members keep their document order, so a later duplicate key wins.
using Value = nlohmann::ordered_json;

}  // namespace common::json
