#include "launcher/run/self_update_attempts.h"

#include "common/base/json.h"
#include "common/os/file.h"

namespace launcher {

// Found by the JSON layer through the record's namespace.
common::Status DecodeJson(const common::json::Value& v, SelfUpdateAttempt& a,
                          std::string_view ctx) {
  using common::json::Field;
  return common::json::DecodeObject(
      v, "SelfUpdateAttempt", ctx,
      {Field("version", a.version), Field("sha256", a.sha256), Field("day", a.day)});
}

SelfUpdateAttempt loadSelfUpdateAttempt(std::string_view path) {
  auto text = common::os::ReadFile(path);
  if (!text) return {};
  SelfUpdateAttempt a;
  if (!common::json::DecodeText(*text, a)) return {};
  return a;
}

common::Status saveSelfUpdateAttempt(std::string_view path, const SelfUpdateAttempt& attempt) {
  common::json::Value v = {
      {"version", attempt.version}, {"sha256", attempt.sha256}, {"day", attempt.day}};
  return common::os::WriteFileAtomic(path, v.dump() + "\n");
}

}  // namespace launcher
