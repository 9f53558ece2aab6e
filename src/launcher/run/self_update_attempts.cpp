/*
 * Reads and writes the one remembered self-update hand-over record as a JSON object of version,
 * sha256 and day, with one field table serving both decoding and encoding. A missing or
 * undecodable file reads as an empty record; saving replaces the file atomically with the encoded
 * object and a trailing newline.
 */
#include "launcher/run/self_update_attempts.h"

#include "common/base/json.h"
#include "common/os/file.h"

namespace launcher {

namespace {

constexpr common::json::RecordField<SelfUpdateAttempt> kSelfUpdateAttemptFields[] = {
    common::json::Member<&SelfUpdateAttempt::version>("version"),
    common::json::Member<&SelfUpdateAttempt::sha256>("sha256"),
    common::json::Member<&SelfUpdateAttempt::day>("day"),
};

}  // namespace

// Found by the JSON layer through the record's namespace.
common::Status DecodeJson(const common::json::Value& v, SelfUpdateAttempt& a,
                          std::string_view ctx) {
  return common::json::DecodeRecord(v, "SelfUpdateAttempt", ctx, kSelfUpdateAttemptFields, a);
}

SelfUpdateAttempt loadSelfUpdateAttempt(std::string_view path) {
  auto text = common::os::ReadFile(path);
  if (!text) return {};
  SelfUpdateAttempt a;
  // On a failed decode, whatever was partly written into a is dropped, so callers never see a
  // half-filled record.
  if (!common::json::DecodeText(*text, a)) return {};
  return a;
}

common::Status saveSelfUpdateAttempt(std::string_view path, const SelfUpdateAttempt& attempt) {
  return common::os::WriteFileAtomic(
      path, common::json::EncodeRecord(attempt, kSelfUpdateAttemptFields).dump() + "\n");
}

}  // namespace launcher
