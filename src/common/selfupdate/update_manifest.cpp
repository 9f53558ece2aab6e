#include "common/selfupdate/update_manifest.h"

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/net/http_fetch.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/file_sha256.h"

namespace common {

Status DecodeJson(const json::Value& v, LauncherUpdateManifest& m, std::string_view ctx) {
  return json::DecodeObject(
      v, "LauncherUpdateManifest", ctx,
      {json::Field("schema", m.Schema), json::Field("version", m.Version),
       json::Field("generated_at", m.GeneratedAt), json::Field("file_url", m.FileURL),
       json::Field("size", m.Size), json::Field("sha256", m.SHA256)});
}

json::Value LauncherUpdateManifestToJson(const LauncherUpdateManifest& m) {
  json::Value j = json::Value::object();
  j["schema"] = m.Schema;
  j["version"] = m.Version;
  j["generated_at"] = m.GeneratedAt;
  j["file_url"] = m.FileURL;
  j["size"] = m.Size;
  j["sha256"] = m.SHA256;
  return j;
}

std::optional<Error> ValidateLauncherUpdateManifest(const LauncherUpdateManifest& m) {
  if (m.Schema != 1) return Errorf("launcher update schema inválido: %d", m.Schema);
  if (!IsLauncherVersionText(m.Version)) {
    return Errorf("launcher update version inválida: %q", m.Version);
  }
  if (TrimSpace(m.FileURL).empty()) return Error("launcher update sin file_url");
  if (m.Size <= 0) return Error("launcher update size inválido");
  if (!IsSHA256Hex(TrimSpace(m.SHA256))) return Error("launcher update SHA-256 inválido");
  return std::nullopt;
}

std::chrono::seconds LauncherManifestTimeout(const Config& c) {
  if (c.RequestTimeoutSeconds < 3) return std::chrono::seconds(10);
  return std::chrono::seconds(c.RequestTimeoutSeconds);
}

std::string filepathDir(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos || cut == 0) return ".";
  return std::string(path.substr(0, cut));
}

Status CheckNativeExecutable(std::string_view path) {
  auto file = os::File::OpenRead(path);
  if (!file) return Fail(file.error());
  std::string_view want = NativeExecutableSignature();
  std::string head(want.size(), '\0');
  if (!file->ReadFullAt(0, head.data(), head.size()) || head != want) {
    return Fail(NotNativeExecutableError());
  }
  return {};
}

Status DownloadLauncherBinary(http::Client* client, std::string_view url, std::string_view target,
                              const DownloadProgress& progress, const LauncherUpdateManifest& m) {
  if (auto err = ValidateLauncherUpdateManifest(m)) return Fail(*err);
  if (client == nullptr) return Fail(Error("HTTP client nil"));

  http::Request request{std::string(url),
                        {{"Accept", "application/octet-stream"}, {"Cache-Control", "no-cache"}}};
  std::optional<os::File> file;
  std::optional<Error> setup_error;
  Sha256 hash;
  int64_t total = 0;

  http::ResponseHandler handler;
  // The target is touched only once a successful status has arrived.
  handler.on_head = [&](const http::ResponseHead& head) {
    if (!http::IsSuccessStatus(head.status)) return false;
    if (auto st = os::MakeDirs(filepathDir(target)); !st) {
      setup_error = st.error();
      return false;
    }
    auto created = os::File::Create(target);
    if (!created) {
      setup_error = created.error();
      return false;
    }
    file.emplace(std::move(*created));
    return true;
  };
  handler.on_chunk = [&](std::string_view chunk) -> Result<http::Flow> {
    if (!file) return Fail(Error("launcher download: body before response head"));
    if (auto st = file->Write(chunk); !st) return Fail(st.error());
    hash.Update(chunk);
    total += static_cast<int64_t>(chunk.size());
    if (progress) progress(static_cast<int64_t>(chunk.size()));
    // Checked per chunk so an oversized body is abandoned early; the chunk
    // that crossed the limit is already in the file.
    if (total > m.Size) {
      return Fail(Errorf("launcher excede tamaño esperado: %d > %d", total, m.Size));
    }
    return http::Flow::kContinue;
  };

  auto head = client->Get(request, handler);
  if (setup_error) return Fail(*setup_error);
  if (!head) return Fail(head.error());
  if (!http::IsSuccessStatus(head->status)) {
    return Fail(Errorf("launcher download HTTP %d", head->status));
  }
  if (!file) return Fail(Error("launcher download: no response body"));

  if (auto st = file->Sync(); !st) return Fail(st.error());
  if (auto st = file->Close(); !st) return Fail(st.error());
  if (total != m.Size) {
    return Fail(Errorf("launcher tamaño incorrecto: %d != %d", total, m.Size));
  }
  // Compared with the manifest's text as given: a digest with blanks around
  // it passes validation but never matches here.
  std::string digest = hash.FinishHex();
  if (!EqualFoldAscii(digest, m.SHA256)) {
    return Fail(Errorf("launcher SHA-256 incorrecto: %s != %s", digest, AsciiLower(m.SHA256)));
  }
  return CheckNativeExecutable(target);
}

Result<LauncherUpdateManifest> MakeLauncherUpdateManifest(std::string_view exe_path,
                                                          std::string_view version,
                                                          std::string_view file_url,
                                                          std::string_view generated_at) {
  auto digest = os::DigestFile(exe_path);
  if (!digest) return Fail(digest.error());

  LauncherUpdateManifest m;
  m.Schema = 1;
  m.Version = std::string(TrimSpace(version));
  m.GeneratedAt = std::string(generated_at);
  m.FileURL = std::string(TrimSpace(file_url));
  m.Size = digest->Size;
  m.SHA256 = std::move(digest->SHA256);
  if (auto err = ValidateLauncherUpdateManifest(m)) return Fail(*err);
  // The same check the launcher makes after downloading it.
  if (auto st = CheckNativeExecutable(exe_path); !st) return Fail(st.error());
  return m;
}

}  // namespace common
