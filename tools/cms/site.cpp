/*
 * Reads a site folder and builds the documents served from it. Settings come from site.json on
 * each call, and Prepare checks them and the signing key once and writes any generated files.
 * PatchManifest and LauncherManifest regenerate their manifest only when a fingerprint of version
 * and folder changes, caching it under mu_. Served then signs it when a key is set, reusing an
 * earlier signature while it stays fresh. Payload fills patch facts from PatchManifest, and
 * AccessDocument falls back to payload.json when access.json is absent.
 */
#include "site.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"
#include "generators.h"

namespace fs = std::filesystem;

namespace cms {

using common::os::PathFromUtf8;
using common::os::PathToUtf8;

// Found by argument-dependent lookup from the JSON layer.
common::Status DecodeJson(const common::json::Value& v, GeneratedFile& g, std::string_view ctx) {
  return common::json::DecodeObject(v, "GeneratedFile", ctx,
                                    {common::json::Field("path", g.path),
                                     common::json::Field("size", g.size),
                                     common::json::Field("seed", g.seed)});
}

common::Status DecodeJson(const common::json::Value& v, SiteSettings& s, std::string_view ctx) {
  return common::json::DecodeObject(v, "SiteSettings", ctx,
                                    {common::json::Field("patch_version", s.patch_version),
                                     common::json::Field("launcher_version", s.launcher_version),
                                     common::json::Field("generate", s.generate),
                                     common::json::Field("signing_key", s.signing_key),
                                     common::json::Field("signed_valid_days", s.signed_valid_days),
                                     common::json::Field("signed_sequence", s.signed_sequence)});
}

namespace {

// path, size and modification time of every regular file below folder.
std::string Fingerprint(const fs::path& folder) {
  // Joins each file's path, size and write time with '\0' between fields and a line end after
  // each, so adding, removing, resizing or rewriting any file changes the string. An error from
  // the iterator ends the walk, so a missing folder gives an empty string.
  std::string out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    out += PathToUtf8(it->path());
    out += '\0';
    out += std::to_string(it->file_size(ec));
    out += '\0';
    out += std::to_string(it->last_write_time(ec).time_since_epoch().count());
    out += '\n';
  }
  return out;
}

// The signing key site.json names, read from the site folder.
common::Result<common::PrivateKey> SigningKey(const std::string& root,
                                              const SiteSettings& settings) {
  // signing_key is a path relative to the site folder; a read failure and a parse failure are both
  // reported with the setting's name in front.
  auto text = common::os::ReadFile(common::os::JoinPath(root, settings.signing_key));
  if (!text) return common::Fail(common::Errorf("site.json signing_key: %w", text.error()));
  auto key = common::ParsePrivateKey(*text);
  if (!key) return common::Fail(common::Errorf("site.json signing_key: %w", key.error()));
  return *key;
}

// Sets key in obj only when the document leaves it out.
void FillIfAbsent(common::json::Value& obj, const char* key, common::json::Value value) {
  // Values that payload.json already gives win over those taken from the manifest.
  if (!obj.contains(key)) obj[key] = std::move(value);
}

}  // namespace

// Gives the same bytes for the same seed and size on every run, which lets Prepare recreate a
// generated file that is missing or of the wrong size.
std::string GeneratedContent(int64_t seed, int64_t size) {
  std::string out(static_cast<size_t>(size), '\0');
  // xorshift64*: fast, and the same on every platform.
  uint64_t x = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1;
  for (int64_t i = 0; i < size; i += 8) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    uint64_t v = x * 0x2545F4914F6CDD1Dull;
    // Each step's 64-bit value fills 8 bytes, lowest byte first, and the last step writes only
    // what is left: size 10 takes two steps, the second writing bytes 8 and 9.
    for (int b = 0; b < 8 && i + b < size; ++b) out[static_cast<size_t>(i + b)] = static_cast<char>(v >> (8 * b));
  }
  return out;
}

Site::Site(std::string root) : root_(std::move(root)) {}

std::string Site::ClientFolder() const { return common::os::JoinPath(root_, "client"); }
std::string Site::LauncherFolder() const { return common::os::JoinPath(root_, "launcher"); }
std::string Site::PagesFolder() const { return common::os::JoinPath(root_, "pages"); }

// Read from disk on every call, so edits to site.json take effect at the next request without a
// restart; with no site.json every setting keeps its default.
common::Result<SiteSettings> Site::ReadSettings() const {
  SiteSettings s;
  auto text = common::os::ReadFile(common::os::JoinPath(root_, "site.json"));
  if (!text) {
    if (text.error().IsNotFound()) return s;
    return common::Fail(text.error());
  }
  if (auto st = common::json::DecodeText(common::StripUtf8Bom(*text), s); !st) {
    return common::Fail(common::Errorf("site.json: %w", st.error()));
  }
  if (s.signed_valid_days < 1 || s.signed_valid_days > 3650) {
    return common::Fail(common::Errorf("site.json: signed_valid_days %d is not 1 to 3650",
                                       s.signed_valid_days));
  }
  if (s.signed_sequence && *s.signed_sequence < 1) {
    return common::Fail(
        common::Errorf("site.json: signed_sequence %d is not 1 or more", *s.signed_sequence));
  }
  return s;
}

common::Status Site::Prepare() {
  auto settings = ReadSettings();
  if (!settings) return common::Fail(settings.error());
  // A key that cannot sign is reported at start rather than at each request.
  if (!settings->signing_key.empty()) {
    if (auto key = SigningKey(root_, *settings); !key) return common::Fail(key.error());
  }
  for (const GeneratedFile& g : settings->generate) {
    // Generated files are part of the site; keep them inside it.
    fs::path rel = PathFromUtf8(g.path).lexically_normal();
    // The path is normalized first, so "a/../../x" becomes "../x" and is refused, while "a/../b"
    // becomes "b" and is accepted. The empty check comes first, so *rel.begin() is never read from
    // an empty path.
    if (g.path.empty() || rel.is_absolute() || rel.has_root_name() || *rel.begin() == "..") {
      return common::Fail(common::Errorf("site.json: generated path %q leaves the site", g.path));
    }
    std::string target = PathToUtf8((PathFromUtf8(root_) / rel).make_preferred());
    std::error_code ec;
    auto size = fs::file_size(PathFromUtf8(target), ec);
    // Only the size is compared: a file of the listed size is kept whatever its bytes, and one of
    // another size is rewritten whole.
    if (!ec && static_cast<int64_t>(size) == g.size) continue;
    if (auto st = common::os::MakeDirs(common::os::DirName(target)); !st) return st;
    if (auto st = common::os::WriteFileAtomic(target, GeneratedContent(g.seed, g.size)); !st) {
      return st;
    }
  }
  return {};
}

common::Result<std::string> Site::PatchManifest() {
  auto settings = ReadSettings();
  if (!settings) return common::Fail(settings.error());
  // patch_version is part of the fingerprint, so changing it regenerates the manifest even when no
  // client file changed. The folder walk happens before mu_ is taken.
  std::string fingerprint = settings->patch_version + "\n" + Fingerprint(PathFromUtf8(ClientFolder()));
  std::lock_guard lock(mu_);
  // A failed generation returns the error and keeps the previous manifest and fingerprint, so the
  // next request tries again.
  if (fingerprint != manifest_fingerprint_ || manifest_.empty()) {
    auto manifest = GeneratePatchManifest(ClientFolder(), settings->patch_version);
    if (!manifest) return common::Fail(manifest.error());
    manifest_ = std::move(*manifest);
    manifest_fingerprint_ = std::move(fingerprint);
  }
  // Called with mu_ still held, so signed_manifest_ is read and replaced under the same lock as
  // the manifest.
  return Served(manifest_, common::SignedKind::kPatchManifest, *settings, signed_manifest_);
}

common::Result<std::string> Site::Served(const std::string& plain, common::SignedKind kind,
                                         const SiteSettings& settings, SignedCopy& copy) const {
  if (settings.signing_key.empty()) return plain;
  auto key = SigningKey(root_, settings);
  if (!key) return common::Fail(key.error());
  // The key text, validity and sequence setting are kept together, so a change to any of them
  // forces a new signature.
  const std::string used = common::FormatPrivateKey(*key) + "\n" +
                           std::to_string(settings.signed_valid_days) + "\n" +
                           std::to_string(settings.signed_sequence.value_or(0));
  const common::UtcTime now = common::UtcNow();
  const auto validity = std::chrono::days(settings.signed_valid_days);
  // A signature is reused only for the same plain text and settings, and only until half its
  // validity has passed: with 30 days it is reused for 15 days, then signed again to expire 30
  // days later.
  if (!copy.text.empty() && copy.plain == plain && copy.settings == used &&
      now < copy.signed_at + validity / 2) {
    return copy.text;
  }
  common::SignedFacts facts;
  facts.kind = kind;
  // An explicit signed_sequence is used as it is. Otherwise the current time's number is used,
  // raised to one more than the previous sequence when it is not already larger, so sequences only
  // increase across re-signings.
  facts.sequence = settings.signed_sequence.value_or(
      std::max(common::UtcTimeNumber(now), copy.sequence + 1));
  facts.expires = now + validity;
  auto text = common::SignDocumentAs(*key, plain, facts);
  if (!text) return common::Fail(text.error());
  copy = SignedCopy{plain, used, now, facts.sequence, std::move(*text)};
  return copy.text;
}

std::string Site::LauncherFileName() const {
  std::error_code ec;
  // Returns the first regular file the directory iteration yields, in an order std::filesystem
  // leaves unspecified. A missing or unreadable folder, or one without a regular file, gives an
  // empty name.
  for (const auto& entry : fs::directory_iterator(PathFromUtf8(LauncherFolder()), ec)) {
    if (entry.is_regular_file(ec)) return PathToUtf8(entry.path().filename());
  }
  return "";
}

common::Result<std::string> Site::LauncherManifest(const std::string& file_url) {
  auto settings = ReadSettings();
  if (!settings) return common::Fail(settings.error());
  std::string name = LauncherFileName();
  if (settings->launcher_version.empty() || name.empty()) {
    // Nothing published is an absent document (404), not a server fault.
    return common::Fail(common::Error("no launcher update is published", nullptr,
                                      std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  std::string exe = common::os::JoinPath(LauncherFolder(), name);
  // file_url is in the fingerprint as well, so renaming the launcher file, which changes its
  // address, regenerates the manifest.
  std::string fingerprint =
      settings->launcher_version + "\n" + file_url + "\n" + Fingerprint(PathFromUtf8(LauncherFolder()));
  std::lock_guard lock(mu_);
  if (fingerprint != launcher_fingerprint_ || launcher_manifest_.empty()) {
    auto manifest = GenerateLauncherManifest(exe, settings->launcher_version, file_url);
    if (!manifest) return common::Fail(manifest.error());
    launcher_manifest_ = std::move(*manifest);
    launcher_fingerprint_ = std::move(fingerprint);
  }
  return Served(launcher_manifest_, common::SignedKind::kLauncherUpdate, *settings,
                signed_launcher_manifest_);
}

// Read and parsed on every request without caching. The result is dumped again with two-space
// indentation, so payload.json's own layout is not kept.
common::Result<std::string> Site::Payload() {
  auto text = common::os::ReadFile(common::os::JoinPath(root_, "payload.json"));
  if (!text) return common::Fail(text.error());
  auto doc = common::json::Parse(common::StripUtf8Bom(*text));
  if (!doc) return common::Fail(common::Errorf("payload.json: %w", doc.error()));
  if (!doc->is_object()) return common::Fail(common::Error("payload.json: not a JSON object"));

  // Patch facts from the manifest actually served, so they never disagree.
  if (doc->contains("patcher") && (*doc)["patcher"].is_object()) {
    // PatchManifest takes mu_ itself, which Payload does not hold. If it fails, the patcher member
    // is served as payload.json gives it.
    if (auto manifest = PatchManifest()) {
      auto m = common::json::Parse(*manifest);
      if (m && m->is_object()) {
        auto& p = (*doc)["patcher"];
        int64_t total = 0;
        // Each file's size counts, or 0 when absent: two files of 100 and 250 bytes give
        // file_count 2 and total_bytes 350.
        for (const auto& f : (*m)["files"]) total += f.value("size", int64_t{0});
        FillIfAbsent(p, "version", (*m)["version"]);
        FillIfAbsent(p, "generated_at", (*m)["generated_at"]);
        FillIfAbsent(p, "file_count", static_cast<int64_t>((*m)["files"].size()));
        FillIfAbsent(p, "total_bytes", total);
      }
    }
  }
  return doc->dump(2) + "\n";
}

common::Result<std::string> Site::AccessDocument() {
  auto text = common::os::ReadFile(common::os::JoinPath(root_, "access.json"));
  // access.json, when present, is returned exactly as read, without parsing.
  if (text) return *text;
  if (!text.error().IsNotFound()) return common::Fail(text.error());
  auto payload = common::os::ReadFile(common::os::JoinPath(root_, "payload.json"));
  if (!payload) return common::Fail(payload.error());
  auto doc = common::json::Parse(common::StripUtf8Bom(*payload));
  if (!doc) return common::Fail(common::Errorf("payload.json: %w", doc.error()));
  common::json::Value access = common::json::Value::object();
  access["ok"] = true;
  // A payload.json that is not an object, or has no access member, yields {"ok": true, "access":
  // {}}.
  access["access"] = doc->is_object() && doc->contains("access") ? (*doc)["access"]
                                                                 : common::json::Value::object();
  return access.dump(2) + "\n";
}

}  // namespace cms
