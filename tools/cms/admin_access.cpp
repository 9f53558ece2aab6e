#include "admin_access.h"

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/os/file.h"

namespace cms {
namespace {

constexpr size_t kMinTokenLength = 16;
constexpr size_t kMaxTokenLength = 256;

bool IsLoopback(const std::string& addr) {
  return addr.starts_with("127.") || addr == "::1" || addr.starts_with("::ffff:127.");
}

std::array<uint8_t, 32> Digest(std::string_view text) {
  common::Sha256 h;
  h.Update(text);
  return h.Finish();
}

// Compares digests rather than the texts, in time independent of where they
// differ, so neither the token's bytes nor its length can be found by timing.
bool SameToken(const std::array<uint8_t, 32>& expected, std::string_view given) {
  const std::array<uint8_t, 32> digest = Digest(given);
  uint8_t diff = 0;
  for (size_t i = 0; i < digest.size(); ++i) diff |= static_cast<uint8_t>(digest[i] ^ expected[i]);
  return diff == 0;
}

bool IsAdminContentType(std::string_view value) {
  std::string_view type = common::TrimSpace(value.substr(0, value.find(';')));
  return common::EqualFoldAscii(type, "application/json") ||
         common::EqualFoldAscii(type, "application/x-brightfold-admin");
}

}  // namespace

common::Result<std::string> ReadAdminToken(const std::string& file) {
  auto text = common::os::ReadFile(file);
  if (!text) return common::Fail(common::Errorf("admin token: %w", text.error()));
  std::string_view token = common::TrimSpace(common::StripUtf8Bom(*text));
  bool visible = true;
  for (char c : token) visible = visible && c > 0x20 && c < 0x7F;
  if (!visible || token.size() < kMinTokenLength || token.size() > kMaxTokenLength) {
    return common::Fail(
        common::Errorf("admin token in %s: it must be %d to %d visible ASCII characters", file,
                       kMinTokenLength, kMaxTokenLength));
  }
  return std::string(token);
}

AdminAccess::AdminAccess(std::string_view token) : digest_(Digest(token)) {}

int AdminAccess::Refusal(const httplib::Request& req) const {
  if (!IsLoopback(req.remote_addr)) return 403;
  // What browsers add to a request a page makes: such a request is refused
  // even with the token, which a page could have learnt.
  if (req.has_header("Origin")) return 403;
  if (req.has_header("Sec-Fetch-Site")) {
    std::string site = req.get_header_value("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return 403;
  }
  if (!req.has_header(kAdminTokenHeader) ||
      !SameToken(digest_, req.get_header_value(kAdminTokenHeader))) {
    return 403;
  }
  if ((req.method == "POST" || !req.body.empty()) &&
      !IsAdminContentType(req.get_header_value("Content-Type"))) {
    return 415;
  }
  return 0;
}

}  // namespace cms
