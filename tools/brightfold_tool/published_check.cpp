/*
 * Checks the documents a payload enables the way a launcher would take them. Each enabled manifest
 * is fetched against a fresh sequence floor, summarised as a Finding, and compared with what the
 * payload itself announces. With the deep option, each file the manifest names is also asked for
 * its size with a HEAD request. Every finding is appended to one vector, so CheckPublished returns
 * the patch manifest, then its files, then the launcher update manifest and then its build.
 */
#include "published_check.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/config/request_timeout.h"
#include "common/config/signed_state.h"
#include "common/patcher/file_url.h"
#include "common/patcher/manifest_fetch.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "progress_bar.h"

namespace tool {
namespace {

using common::Sprintf;

// Files listed one by one when their sizes differ; the rest are counted.
constexpr size_t kMostFilesListed = 20;

// A Finding's members are subject, ok and text in that order, so Ok and Problem differ only in the
// flag they set.
Finding Ok(std::string subject, std::string text) { return {std::move(subject), true, std::move(text)}; }
Finding Problem(std::string subject, std::string text) {
  return {std::move(subject), false, std::move(text)};
}

// Only an empty key list from the config gives the unsigned text. When UpdateSigningKeys fails or
// yields keys, the floor's last accepted sequence is shown, which the fetch just made has set.
std::string Signing(const common::Config& config, const common::SequenceFloor& accepted) {
  if (auto keys = common::UpdateSigningKeys(config); keys && keys->empty()) {
    return "unsigned check (no update_public_key to check it against)";
  }
  return Sprintf("signed, sequence %d", accepted.last_accepted());
}

// What the host answers to a HEAD of address: the size it would send, or
// the reason it gives none.
common::Result<int64_t> SizeOnHost(common::http::Client& client, const std::string& address,
                                   const common::Config& config) {
  // no-cache asks any cache in front of the host to answer for the file as the host has it now,
  // not a copy it kept.
  common::http::Request request{
      address, {{"User-Agent", common::LauncherUserAgent()}, {"Cache-Control", "no-cache"}}};
  request.timeout = common::TimeoutForConfig(config);
  // Only the headers are asked for: the size comes from Content-Length, not from the body.
  request.head_only = true;
  auto head = client.Get(request, {});
  if (!head) return common::Fail(head.error());
  // Any status but 200 becomes the error text itself, such as "HTTP 404".
  if (head->status != 200) return common::Fail(common::Errorf("HTTP %d", head->status));
  auto length = common::http::FindHeader(*head, "Content-Length");
  // size stays -1 unless the whole header is a decimal number. With "12abc", from_chars reads 12
  // but end stops short, so size is reset to -1. A value such as "-5" parses but is below zero.
  // Both end as the no-length error.
  int64_t size = -1;
  if (length) {
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), size);
    if (ec != std::errc() || end != length->data() + length->size()) size = -1;
  }
  if (size < 0) return common::Fail(common::Error("no Content-Length in the answer"));
  return size;
}

// Nothing when the host sends exactly size bytes at address.
std::optional<std::string> SizeProblem(common::http::Client& client, const std::string& address,
                                       int64_t size, const common::Config& config) {
  // The HEAD's failure reason becomes the problem text as it is.
  auto on_host = SizeOnHost(client, address, config);
  if (!on_host) return on_host.error().message();
  // For example, a host answering 1000 for a 1024-byte entry gives "the host has 1000 bytes, the
  // manifest says 1024".
  if (*on_host != size) return Sprintf("the host has %d bytes, the manifest says %d", *on_host, size);
  return std::nullopt;
}

void CheckPatchFiles(common::http::Client& client, const common::Config& config,
                     const common::LauncherPayload& payload, const common::PatchManifest& manifest,
                     const PublishedCheckOptions& options, std::vector<Finding>& out) {
  // The bar is held in an optional so that it is made only when progress is asked for.
  std::optional<ProgressBar> bar;
  if (options.show_progress) bar.emplace("asking the host");
  std::vector<Finding> wrong;
  const int64_t total = static_cast<int64_t>(manifest.Files.size());
  // The index is int64_t to match ProgressBar::Count, which is called with i + 1 out of total
  // after each file.
  for (int64_t i = 0; i < total; ++i) {
    const common::PatchFile& f = manifest.Files[i];
    // The file's address comes from config.APIURL, the payload's files_base_url and the manifest
    // path. One that cannot be resolved is recorded as that file's problem, and no HEAD is sent
    // for it.
    auto address = common::ResolvePatchFileURL(config.APIURL, payload.Patcher.FilesBaseURL, f.Path);
    std::optional<std::string> problem;
    if (!address) {
      problem = address.error().message();
    } else {
      // The HEAD goes to the address with the file's SHA256 added as its cache key.
      problem = SizeProblem(client, common::AddPatchCacheKey(*address, f.SHA256), f.Size, config);
    }
    // Problems are gathered apart from out so that the summary finding can be placed ahead of
    // them.
    if (problem) wrong.push_back(Problem(Sprintf("%q", f.Path), *problem));
    if (bar) bar->Count(i + 1, total);
  }
  // The bar's line is ended before anything else is printed.
  if (bar) bar->End();
  if (wrong.empty()) {
    out.push_back(Ok("patch files on the host",
                     Sprintf("%d files, each of the manifest's size", total)));
    return;
  }
  out.push_back(Problem("patch files on the host",
                        Sprintf("%d of %d files are missing or of another size", wrong.size(), total)));
  // At most kMostFilesListed problems are listed. With 25 wrong files, 20 are listed and one more
  // finding says "and 5 more".
  const size_t listed = std::min(wrong.size(), kMostFilesListed);
  out.insert(out.end(), wrong.begin(), wrong.begin() + static_cast<std::ptrdiff_t>(listed));
  if (wrong.size() > listed) {
    out.push_back(Problem("patch files on the host", Sprintf("and %d more", wrong.size() - listed)));
  }
}

void CheckPatchManifest(common::http::Client& client, const common::Config& config,
                        const common::LauncherPayload& payload,
                        const PublishedCheckOptions& options, std::vector<Finding>& out) {
  const std::string subject = "patch manifest";
  // The floor starts fresh, so the fetch accepts any sequence. Signing then reads what the fetch
  // left in it.
  common::SequenceFloor accepted;
  auto manifest = common::FetchPatchManifest(client, payload.Patcher.ManifestURL, config, accepted);
  if (!manifest) {
    out.push_back(Problem(subject, manifest.error().message()));
    return;
  }
  // Sums the entries' sizes for the summary, shown through FormatBytes.
  int64_t bytes = 0;
  for (const auto& f : manifest->Files) bytes += f.Size;
  out.push_back(Ok(subject, Sprintf("version %q, %d files, %s, %s", manifest->Version,
                                    manifest->Files.size(), FormatBytes(bytes),
                                    Signing(config, accepted))));
  // Launchers show the payload's number and run again whenever it changes,
  // so the two must name the same patch.
  std::string_view announced = common::TrimSpace(payload.Patcher.Version);
  // An empty announcement skips the comparison. Both sides are trimmed, so " 1.2 " and "1.2" count
  // as the same version.
  if (!announced.empty() && announced != common::TrimSpace(manifest->Version)) {
    out.push_back(Problem(subject, Sprintf("the payload announces version %q, the manifest is %q",
                                           announced, manifest->Version)));
  }
  // Files are asked for only once the manifest itself has been accepted.
  if (options.deep) CheckPatchFiles(client, config, payload, *manifest, options, out);
}

void CheckLauncherManifest(common::http::Client& client, const common::Config& config,
                           const common::LauncherPayload& payload,
                           const PublishedCheckOptions& options, std::vector<Finding>& out) {
  const std::string subject = "launcher update manifest";
  common::SequenceFloor accepted;
  auto manifest = common::FetchLauncherUpdateManifest(client, payload.LauncherUpdate.ManifestURL,
                                                      config, accepted);
  if (!manifest) {
    out.push_back(Problem(subject, manifest.error().message()));
    return;
  }
  out.push_back(Ok(subject, Sprintf("version %q, %s, %s", manifest->Version,
                                    FormatBytes(manifest->Size), Signing(config, accepted))));
  // A floor above the published build leaves launchers below it no way to
  // play: they are told to update and there is nothing newer to fetch.
  const common::AccessControl& a = payload.Access;
  // All three conditions must hold. With the floor enabled at "2.0" and a published build of
  // "1.9", the comparison is below zero and the problem is added.
  if (a.MinimumLauncherVersionEnabled && !common::TrimSpace(a.MinimumLauncherVersion).empty() &&
      common::CompareLauncherVersions(manifest->Version, a.MinimumLauncherVersion) < 0) {
    out.push_back(Problem(subject, Sprintf("the minimum launcher version %q is above the published "
                                           "build %q: launchers below it cannot update to play",
                                           a.MinimumLauncherVersion, manifest->Version)));
  }
  // Without deep, the check ends at the manifest.
  if (!options.deep) return;
  // The build's address is FileURL resolved against APIURL, with the manifest's SHA256 added as
  // its cache key.
  const std::string address = common::AddPatchCacheKey(
      common::ResolvePatchEndpoint(config.APIURL, manifest->FileURL), manifest->SHA256);
  if (auto problem = SizeProblem(client, address, manifest->Size, config)) {
    out.push_back(Problem("launcher build on the host", *problem));
  } else {
    out.push_back(Ok("launcher build on the host", "of the manifest's size"));
  }
}

}  // namespace

std::vector<Finding> CheckPublished(common::http::Client& client, const common::Config& config,
                                    const common::LauncherPayload& payload,
                                    const PublishedCheckOptions& options) {
  std::vector<Finding> out;
  // A disabled part still gets an ok finding, so the output names both manifests every time.
  if (payload.Patcher.Enabled) {
    CheckPatchManifest(client, config, payload, options, out);
  } else {
    out.push_back(Ok("patch manifest", "not checked: patching is off"));
  }
  if (payload.LauncherUpdate.Enabled) {
    CheckLauncherManifest(client, config, payload, options, out);
  } else {
    out.push_back(Ok("launcher update manifest", "not checked: launcher updates are off"));
  }
  return out;
}

}  // namespace tool
