// brightfold-tool manifest | verify | sync: the client patcher from the
// command line, with exactly the launcher's rules and error texts.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "args.h"
#include "block_index_files.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/text.h"
#include "common/cms/endpoint.h"
#include "common/config/config.h"
#include "common/config/log_line.h"
#include "common/config/signed_state.h"
#include "common/net/http.h"
#include "common/os/clock.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/local_time.h"
#include "common/patcher/block_index.h"
#include "common/patcher/block_index_build.h"
#include "common/patcher/client_lock.h"
#include "common/patcher/download.h"
#include "common/patcher/leftovers.h"
#include "common/patcher/manifest.h"
#include "common/patcher/manifest_build.h"
#include "common/patcher/manifest_fetch.h"
#include "common/patcher/patch_loop.h"
#include "common/patcher/paths.h"
#include "common/patcher/verify.h"
#include "common/patcher/verify_cache.h"
#include "launcher/state/patch_state.h"
#include "progress_bar.h"
#include "signing.h"

namespace tool {
namespace {

using common::Error;
using common::PatchFile;
using common::PatchManifest;
using common::Result;

constexpr int kExitMatches = 0;
constexpr int kExitNeeded = 1;

// The one positional argument DIR and the parsed options, or a usage error.
struct Parsed {
  std::string dir;
  Args args;
};

Result<Parsed> ParseWithDir(const std::vector<std::string>& argv,
                            const std::set<std::string>& options,
                            const std::set<std::string>& switches = {}) {
  auto args = ParseArgs(argv, options, switches);
  if (!args) return common::Fail(args.error());
  if (args->positional.size() != 1) return common::Fail(Error("expects exactly one folder"));
  Parsed out{args->positional[0], std::move(*args)};
  return out;
}

bool IsHttpAddress(std::string_view s) {
  std::string lower = common::AsciiLower(common::TrimSpace(s));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The configuration the launcher would use for the CMS at api (its default
// address when none is given): only APIURL, the time-out and the update key
// matter here.
common::Config ConfigFor(const Args& args) {
  common::Config config = common::DefaultConfig();
  if (auto api = args.Get("api")) config.APIURL = *api;
  if (auto key = args.Get("public-key")) config.UpdatePublicKeys = {*key};
  return config;
}

// The floor of signed manifests' sequences (--min-sequence): the tool keeps
// no record, so by default every sequence is taken.
Result<int64_t> MinimumSequence(const Args& args) {
  auto text = args.Get("min-sequence");
  if (!text) return 0;
  auto n = ParseWholeNumber(*text);
  if (!n) return common::Fail(common::Errorf("--min-sequence %q is not a whole number", *text));
  return *n;
}

// --connections: how many files sync fetches at once, as download_connections
// makes a launcher do; 1 without it.
Result<int64_t> Connections(const Args& args) {
  auto text = args.Get("connections");
  if (!text) return 1;
  auto n = ParseWholeNumber(*text);
  if (!n || *n < 1 || *n > common::kMaxDownloadConnections) {
    return common::Fail(common::Errorf("--connections %q is not a number from 1 to %d", *text,
                                       common::kMaxDownloadConnections));
  }
  return *n;
}

// The manifest as the launcher would accept it: fetched, checked as a signed
// document when config holds a key, and validated by FetchPatchManifest for
// an address, or read from a file and put through the same checks. A source
// is a file when it is not an http(s) address and, with --api, when a file
// of that name exists; otherwise, with --api, it is resolved on the CMS as
// the launcher resolves the payload's manifest_url (and as --files-base is).
Result<PatchManifest> ManifestFrom(common::http::Client& client, const std::string& source,
                                   const Args& args, const common::Config& config,
                                   common::SignedSequenceStore& accepted) {
  if (IsHttpAddress(source)) return common::FetchPatchManifest(client, source, config, accepted);
  if (args.Get("api") && !common::os::Exists(source)) {
    PrintErr("manifest: " + common::ResolvePatchEndpoint(config.APIURL, source) + "\n");
    return common::FetchPatchManifest(client, source, config, accepted);
  }
  auto body = common::os::ReadFile(source);
  if (!body) return common::Fail(body.error());
  return common::AcceptPatchManifest(*body, config, accepted);
}

// ManifestFrom with sequences from min_sequence up; the sequence a signed
// manifest carried is told on standard error.
Result<PatchManifest> LoadManifest(common::http::Client& client, const std::string& source,
                                   const Args& args, const common::Config& config,
                                   int64_t min_sequence) {
  common::SequenceFloor accepted(min_sequence);
  auto manifest = ManifestFrom(client, source, args, config, accepted);
  if (manifest && accepted.last_accepted() > 0) {
    PrintErr(common::Sprintf("signed patch-manifest accepted, sequence %d\n",
                             accepted.last_accepted()));
  }
  return manifest;
}

Result<std::vector<PatchFile>> Verify(const std::string& dir, const PatchManifest& manifest,
                                      common::VerifyCache* cache = nullptr) {
  ProgressBar bar("verifying");
  return common::PatchFilesNeeded(
      dir, [&bar](int64_t done, int64_t total) { bar.Count(done, total); }, manifest, 0, cache);
}

constexpr const char* kManifestUsage =
    "usage: brightfold-tool manifest DIR --version V [--generated-at TEXT]\n"
    "                                [--block-index [--block-size BYTES] [--block-index-min BYTES]]\n"
    "                                [--key KEY [--key KEY...] [--sequence N]\n"
    "                                 [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]]\n"
    "--block-index also writes FILE.brightfold.idx beside each file of at least\n"
    "--block-index-min bytes (default 1 MiB), for launchers to fetch only what changed;\n"
    "with --key the manifest is printed signed as a patch-manifest (see sign --help)\n";

constexpr const char* kVerifyUsage =
    "usage: brightfold-tool verify DIR --manifest FILE|URL [--api URL] [--public-key TEXT]\n"
    "                              [--min-sequence N] [--cache FILE]\n"
    "with --api, a --manifest that is no existing file is an address on the CMS, resolved as\n"
    "the launcher resolves the payload's manifest_url (\"/patch/manifest.json\")\n"
    "--cache trusts the digests FILE keeps for files whose size, times and identity are\n"
    "unchanged, as a launcher with verify_cache does at start, and writes it again\n"
    "exit status: 0 the folder matches (a summary line on standard output), 1 files differ\n"
    "(listed on standard output, the summary on standard error), 2 error\n";

constexpr const char* kSyncUsage =
    "usage: brightfold-tool sync DIR --manifest FILE|URL --files-base URL [--api URL]\n"
    "                            [--public-key TEXT] [--min-sequence N] [--connections N]\n"
    "with --api, --files-base and a --manifest that is no existing file are addresses on the\n"
    "CMS, resolved as the launcher resolves the payload's addresses\n"
    "--connections N (1 to 8, default 1): fetch up to N files at once, each on its own\n"
    "connection, as a launcher with download_connections N does; files are still put in\n"
    "place one by one in manifest order\n"
    "exit status: 0 the folder matches the manifest (a summary line on standard output),\n"
    "2 error\n";

// The limit of each exchange of sync, as in a launcher's patch run.
constexpr std::chrono::minutes kSyncExchangeLimit{30};

// "verify: 12 files checked, 0 differ".
std::string VerifySummary(size_t checked, size_t differ) {
  return common::Sprintf("verify: %d files checked, %d differ\n", checked, differ);
}

// What brightfold-tool shows of the patch loop: one progress bar, and the
// retries and failed attempts on their own lines.
class SyncObserver : public common::PatchLoopObserver {
 public:
  SyncObserver(int64_t total, size_t files) : bar_("downloading"), total_(total), files_(files) {}

  void FileProgress(size_t index, const PatchFile& /*file*/, int64_t done) override {
    bar_.Bytes(done, total_, common::Sprintf("%d/%d files", index + 1, files_));
  }
  void FileApplied(size_t index, const PatchFile& file, int64_t done) override {
    FileProgress(index, file, done);
  }
  void Retrying(const PatchFile& file, int attempt) override {
    bar_.End();
    PrintErr(common::Sprintf("retry %d/%d %s\n", attempt, common::kPatchDownloadAttempts,
                             Escaped(file.Path)));
  }
  void AttemptFailed(const PatchFile& /*file*/, int attempt, std::string_view url,
                     const Error& e) override {
    bar_.End();
    PrintErr(common::Sprintf("download attempt %d failed url=%s error=%s\n", attempt, Escaped(url),
                             Escaped(e.message())));
  }
  void FallBack(const PatchFile& file, const Error& why) override {
    bar_.End();
    PrintErr(common::Sprintf("full download %s: %s\n", Escaped(file.Path), Escaped(why.message())));
  }
  void SingleRanges(const PatchFile& file, std::string_view host, const Error& why) override {
    bar_.End();
    PrintErr(common::Sprintf("single ranges %s (%s): %s\n", Escaped(host), Escaped(file.Path),
                             Escaped(why.message())));
  }
  void FileFetched(const PatchFile& /*file*/, const common::PatchTransfer& t) override {
    totals_.Add(t);
  }
  void FileTransfer(const PatchFile& file, const common::PatchTransfer& t) override {
    bar_.End();
    PrintErr(Escaped(common::PatchTransferLine(file, t)) + "\n");
  }
  void End() { bar_.End(); }
  const common::PatchRunTotals& totals() const { return totals_; }

 private:
  ProgressBar bar_;
  common::PatchRunTotals totals_;
  int64_t total_;
  size_t files_;
};

// The manifest of dir as BuildPatchManifest makes it, the skipped paths
// noted on standard error (the tool's own index files aside), and with
// options the block indexes written and named (WriteBlockIndexes).
Result<PatchManifest> BuildManifestWithIndexes(const std::string& dir, const std::string& version,
                                               const std::string& generated_at,
                                               const std::optional<BlockIndexOptions>& options) {
  auto built = common::BuildPatchManifest(dir, version, generated_at);
  if (!built) return common::Fail(built.error());
  std::set<std::string> listed;
  for (const PatchFile& f : built->manifest.Files) listed.insert(f.Path);
  std::vector<std::string> stale;
  for (const std::string& path : built->skipped) {
    if (path.ends_with(common::kBlockIndexSuffix)) {
      // An index whose file is gone.
      if (!listed.count(path.substr(0, path.size() - common::kBlockIndexSuffix.size()))) {
        stale.push_back(path);
      }
      continue;
    }
    PrintErr("skipped protected path: " + Escaped(path) + "\n");
  }
  if (!options) return std::move(built->manifest);
  auto indexes = WriteBlockIndexes(dir, built->manifest, *options, stale);
  if (!indexes) return common::Fail(indexes.error());
  for (const std::string& path : indexes->removed) {
    PrintErr("removed stale index: " + Escaped(path) + "\n");
  }
  PrintErr(common::Sprintf("block indexes: %d\n", indexes->written.size()));
  return std::move(built->manifest);
}

// What the patch run does after its verification, for one folder: every
// needed file downloaded with the retry rule and put in place, in manifest
// order, then "sync: 12 files checked, 3 fetched, 4.2 MB, 1.1 MB transferred,
// 1 fell back (whole-answer 1)" (the sizes as the launcher's window shows
// them: the files', then the bodies received for them and their indexes;
// the files fetched whole after all, by reason). Errors carry the run's
// context ("Falló la descarga de ...").
int Sync(common::http::Client& client, const std::string& dir, const std::string& files_base,
         const common::Config& config, size_t checked, std::vector<PatchFile> needed) {
  auto total = common::PatchBytesTotal(needed);
  if (!total) return Failure(total.error());
  const size_t fetched = needed.size();
  SyncObserver observer(*total, fetched);
  common::PatchLoopInput input{config.APIURL, files_base, dir, std::move(needed)};
  input.connections = config.DownloadConnections;
  input.new_client = [] { return common::http::NewClient(kSyncExchangeLimit); };
  auto st = common::RunPatchLoop(client, common::os::RealClock(), input, observer);
  observer.End();
  if (!st) return Failure(st.error());
  const common::PatchRunTotals& totals = observer.totals();
  const std::string reasons = totals.Reasons();
  PrintOut(common::Sprintf("sync: %d files checked, %d fetched, %s, %s transferred, %d fell back%s\n",
                           checked, fetched, launcher::formatPatchBytes(*total),
                           launcher::formatPatchBytes(totals.transferred()), totals.fell_back(),
                           reasons.empty() ? "" : " (" + reasons + ")"));
  return kExitMatches;
}

}  // namespace

int RunManifestCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kManifestUsage);
  std::set<std::string> options = SigningValueOptions();
  options.insert({"version", "generated-at", "key", "block-size", "block-index-min"});
  auto parsed = ParseWithDir(argv, options, {"block-index"});
  if (!parsed) return UsageError("manifest", parsed.error().message(), kManifestUsage);
  auto version = parsed->args.Get("version");
  if (!version) return UsageError("manifest", "--version is required", kManifestUsage);
  auto index_options = BlockIndexOptionsFrom(parsed->args);
  if (!index_options) return UsageError("manifest", index_options.error().message(), kManifestUsage);
  auto signing = SigningOptionsFrom(parsed->args, common::SignedKind::kPatchManifest);
  if (!signing) return UsageError("manifest", signing.error().message(), kManifestUsage);
  auto keys = SigningKeysFrom(parsed->args);
  if (!keys) return Failure(keys.error());
  std::string generated_at = parsed->args.Get("generated-at")
                                 .value_or(common::FormatLogTimestamp(common::os::NowLocal()));

  auto manifest = BuildManifestWithIndexes(parsed->dir, *version, generated_at, *index_options);
  if (!manifest) return Failure(manifest.error());
  std::string document = common::EncodePatchManifest(*manifest);
  if (!keys->empty()) {
    auto signed_doc = SignForPublishing(*keys, document, *signing, common::UtcNow());
    if (!signed_doc) return Failure(signed_doc.error());
    PrintErr(DescribeSigned(signed_doc->facts) + "\n");
    document = std::move(signed_doc->text);
  }
  PrintOut(document);
  return kExitMatches;
}

int RunVerifyCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kVerifyUsage);
  auto parsed = ParseWithDir(argv, {"manifest", "api", "public-key", "min-sequence", "cache"});
  if (!parsed) return UsageError("verify", parsed.error().message(), kVerifyUsage);
  auto source = parsed->args.Get("manifest");
  if (!source) return UsageError("verify", "--manifest is required", kVerifyUsage);
  auto min_sequence = MinimumSequence(parsed->args);
  if (!min_sequence) return UsageError("verify", min_sequence.error().message(), kVerifyUsage);

  auto client = common::http::NewClient(std::nullopt);
  auto manifest =
      LoadManifest(*client, *source, parsed->args, ConfigFor(parsed->args), *min_sequence);
  if (!manifest) return Failure(manifest.error());
  const std::optional<std::string> cache_file = parsed->args.Get("cache");
  std::optional<common::VerifyCache> cache;
  if (cache_file) cache = common::VerifyCache::Load(*cache_file, parsed->dir);
  auto needed = Verify(parsed->dir, *manifest, cache ? &*cache : nullptr);
  if (cache) {
    PrintErr(common::Sprintf("cache: %d digests trusted, %d files read\n", cache->trusted(),
                             cache->recorded()));
    if (auto saved = cache->Save(*cache_file); !saved) return Failure(saved.error());
  }
  if (!needed) return Failure(needed.error());
  const std::string summary = VerifySummary(manifest->Files.size(), needed->size());
  if (needed->empty()) {
    PrintOut(summary);
    return kExitMatches;
  }
  // Standard output stays the list alone, one path a line, for scripts.
  std::string out;
  for (const PatchFile& f : *needed) out += Escaped(f.Path) + "\n";
  PrintOut(out);
  PrintErr(summary);
  return kExitNeeded;
}


int RunSyncCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kSyncUsage);
  auto parsed = ParseWithDir(
      argv, {"manifest", "files-base", "api", "public-key", "min-sequence", "connections"});
  if (!parsed) return UsageError("sync", parsed.error().message(), kSyncUsage);
  auto source = parsed->args.Get("manifest");
  auto files_base = parsed->args.Get("files-base");
  if (!source || !files_base) {
    return UsageError("sync", "--manifest and --files-base are required", kSyncUsage);
  }
  auto min_sequence = MinimumSequence(parsed->args);
  if (!min_sequence) return UsageError("sync", min_sequence.error().message(), kSyncUsage);
  auto connections = Connections(parsed->args);
  if (!connections) return UsageError("sync", connections.error().message(), kSyncUsage);
  common::Config config = ConfigFor(parsed->args);
  config.DownloadConnections = *connections;
  // The patch run's client: one for every request.
  auto client = common::http::NewClient(kSyncExchangeLimit);
  auto manifest = LoadManifest(*client, *source, parsed->args, config, *min_sequence);
  if (!manifest) return Failure(manifest.error());
  // As a launcher's run does: nobody else writes the folder meanwhile.
  if (auto st = common::os::MakeDirs(parsed->dir); !st) return Failure(st.error());
  auto lock = common::LockClientFolder(parsed->dir);
  if (!lock) return Failure(lock.error());
  auto leftovers = common::ClearPatchLeftovers(parsed->dir, *manifest);
  if (!leftovers) return Failure(leftovers.error());
  for (const common::PatchLeftover& l : *leftovers) {
    PrintErr("leftover " + Escaped(l.path) + ": " + Escaped(l.action) + "\n");
  }
  auto needed = Verify(parsed->dir, *manifest);
  if (!needed) return Failure(needed.error());
  // Every file put in place was checked by size and digest on the way in,
  // so the folder now matches without reading it again.
  return Sync(*client, parsed->dir, *files_base, config, manifest->Files.size(),
              std::move(*needed));
}

}  // namespace tool
