// brightfold-tool publish: a client folder turned into a static tree that any
// web server or CDN can serve as it is:
//
//   OUT_DIR/manifest.json        the patch manifest (manifest_url), signed with --key
//   OUT_DIR/files/<path>         each client file under its manifest path (files_base_url)
//   OUT_DIR/files/<path>.brightfold.idx   its block index, with --block-index
//
// The tree is written beside OUT_DIR (in OUT_DIR.brightfold-publishing) and
// moved into place whole, the previous tree moved aside meanwhile (to
// OUT_DIR.brightfold-previous), so a failed publish leaves the previous tree
// as it was. Both folders are made by the run that removes them: one that
// already stands there is someone else's, and stops the publish.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "args.h"
#include "block_index_files.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/base/utc_time.h"
#include "common/config/log_line.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/fs_path.h"
#include "common/os/hashing_writer.h"
#include "common/os/local_time.h"
#include "common/os/path.h"
#include "common/patcher/manifest.h"
#include "common/patcher/manifest_build.h"
#include "common/patcher/paths.h"
#include "signing.h"

namespace tool {
namespace {

namespace fs = std::filesystem;
using common::Error;
using common::PatchFile;
using common::PatchManifest;
using common::Result;
using common::Status;

constexpr const char* kPublishUsage =
    "usage: brightfold-tool publish CLIENT_DIR OUT_DIR --version V\n"
    "                               [--key KEY [--key KEY...] [--sequence N]\n"
    "                                [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]]\n"
    "                               [--block-index [--block-size BYTES]\n"
    "                                [--block-index-min BYTES]]\n"
    "                               [--generated-at TEXT] [--served-at ADDRESS] [--replace]\n"
    "writes OUT_DIR/manifest.json (signed as a patch-manifest with --key, see sign --help)\n"
    "and OUT_DIR/files/: upload OUT_DIR as it is; manifest_url is .../manifest.json and\n"
    "files_base_url .../files/ below the address it is served at, which publish prints as\n"
    "the payload's \"patcher\" (--served-at, default /patch/NAME/ for an OUT_DIR named NAME,\n"
    "/patch/ for one named patch).\n"
    "An OUT_DIR holding another tree, or the same tree signed otherwise, is replaced only\n"
    "with --replace: publish a new release, or a rollback, under a new version folder. The\n"
    "tree is written in OUT_DIR.brightfold-publishing and the previous one moved to\n"
    "OUT_DIR.brightfold-previous until it is replaced; publish stops when either folder\n"
    "already exists.\n";

constexpr std::string_view kFilesFolder = "files";
constexpr std::string_view kManifestName = "manifest.json";
// Beside OUT_DIR: where the tree is written, and where the previous tree
// waits while the new one moves into place. Names of this tool's own, so
// that no folder of the operator's is ever taken for one of them.
constexpr std::string_view kStagedSuffix = ".brightfold-publishing";
constexpr std::string_view kPreviousSuffix = ".brightfold-previous";

// Copies a client file into the tree, hashing the copy on the way: a file
// that changed since the manifest was made is refused, not published.
Status CopyChecked(const std::string& from, const std::string& to, const PatchFile& entry) {
  auto in = common::os::File::OpenRead(from);
  if (!in) return common::Fail(in.error());
  common::os::HashingWriter out(to, 0, nullptr);
  if (auto st = out.Open(); !st) return st;
  std::string buffer(1 << 20, '\0');
  for (;;) {
    auto n = in->Read(buffer.data(), buffer.size());
    if (!n) {
      out.Discard();
      return common::Fail(n.error());
    }
    if (*n == 0) break;
    if (auto st = out.Add(std::string_view(buffer.data(), *n)); !st) {
      out.Discard();
      return st;
    }
  }
  if (auto st = out.Finish(/*sync=*/false); !st) {
    out.Discard();
    return st;
  }
  if (out.bytes() != entry.Size || out.DigestHex() != entry.SHA256) {
    return common::Fail(common::Errorf("%s changed while it was published", entry.Path));
  }
  return {};
}

// Every file below dir, relative with "/" separators.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  const fs::path root = common::os::PathFromUtf8(dir);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    std::string rel = common::os::PathToUtf8(it->path().lexically_relative(root));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out.insert(std::move(rel));
  }
  return out;
}

// Whether the tree at out is the one this publish writes again: the same
// files, and a manifest of the same version naming the same files, sizes,
// digests and indexes (its generation time and signature aside). Only then
// is it replaced without --replace.
bool SameTree(const std::string& out, const std::string& staged) {
  if (FilesBelow(out) != FilesBelow(staged)) return false;
  auto old_manifest = common::os::ReadFile(common::os::JoinPath(out, std::string(kManifestName)));
  auto new_manifest =
      common::os::ReadFile(common::os::JoinPath(staged, std::string(kManifestName)));
  if (!old_manifest || !new_manifest) return false;
  auto a = common::DecodePatchManifest(*old_manifest);
  auto b = common::DecodePatchManifest(*new_manifest);
  return a && b && a->Version == b->Version && a->Files == b->Files;
}

// The signed members of the manifest in tree, nullopt for a plain one.
std::optional<common::SignedFacts> SignedFactsOf(const std::string& tree) {
  auto text = common::os::ReadFile(common::os::JoinPath(tree, std::string(kManifestName)));
  if (!text) return std::nullopt;
  auto doc = common::json::Parse(*text);
  if (!doc || !doc->is_object() || !doc->contains("signature")) return std::nullopt;
  auto facts = common::DecodeSignedFacts(*doc);
  return facts ? std::optional<common::SignedFacts>(*facts) : std::nullopt;
}

// How the manifest at out is signed otherwise than the one staged for the
// same tree, or nothing when both are signed alike (or neither is). A cache
// in front of the host may go on serving the one it kept: under a lower
// sequence, launchers that took the other refuse it as a replay.
std::optional<std::string> SignedOtherwise(const std::string& out, const std::string& staged) {
  const auto before = SignedFactsOf(out);
  const auto now = SignedFactsOf(staged);
  if (before == now) return std::nullopt;
  auto describe = [](const std::optional<common::SignedFacts>& f) {
    if (!f) return std::string("unsigned");
    return common::Sprintf("sequence %d, expiring %s", f->sequence,
                           common::FormatUtcTime(f->expires));
  };
  return describe(before) + "; now " + describe(now);
}

// The address the tree is served at, ending in "/": --served-at, else the
// static layout's /patch/NAME/ (/patch/ for the one folder named patch).
std::string ServedAt(const Args& args, const std::string& out) {
  std::string at = args.Get("served-at").value_or("");
  if (at.empty()) {
    const std::string name = common::os::PathToUtf8(common::os::PathFromUtf8(out).filename());
    at = name == "patch" ? "/patch/" : "/patch/" + name + "/";
  }
  if (!at.ends_with('/')) at += '/';
  return at;
}

// The payload's "patcher" member naming the tree served at served_at, on
// one line to paste over the one in payload.json.
std::string PatcherMember(const std::string& version, const std::string& served_at) {
  auto quoted = [](const std::string& s) { return common::json::Value(s).dump(); };
  return "\"patcher\": {\"enabled\": true, \"version\": " + quoted(version) +
         ", \"manifest_url\": " + quoted(served_at + std::string(kManifestName)) +
         ", \"files_base_url\": " + quoted(served_at + std::string(kFilesFolder) + "/") + "}";
}

// How the manifest is signed: nullopt without --key.
struct Signing {
  std::vector<common::PrivateKey> keys;
  SigningOptions options;
};

// Writes the whole tree into staged (an empty folder this run made).
Status WriteTree(const std::string& client, const std::string& staged, const Args& args,
                 const std::optional<BlockIndexOptions>& index_options,
                 const std::optional<Signing>& signing) {
  std::string generated_at =
      args.Get("generated-at").value_or(common::FormatLogTimestamp(common::os::NowLocal()));
  auto built = common::BuildPatchManifest(client, *args.Get("version"), generated_at);
  if (!built) return common::Fail(built.error());
  for (const std::string& path : built->skipped) PrintErr("skipped protected path: " + path + "\n");
  PatchManifest& manifest = built->manifest;

  const std::string files = common::os::JoinPath(staged, std::string(kFilesFolder));
  if (auto st = common::os::MakeDirs(files); !st) return st;
  for (const PatchFile& f : manifest.Files) {
    auto from = common::PatchTargetPath(client, f.Path);
    auto to = common::PatchTargetPath(files, f.Path);
    if (!from) return common::Fail(from.error());
    if (!to) return common::Fail(to.error());
    if (auto st = CopyChecked(*from, *to, f); !st) return st;
  }
  if (index_options) {
    auto written = WriteBlockIndexes(files, manifest, *index_options, {});
    if (!written) return common::Fail(written.error());
    PrintErr(common::Sprintf("block indexes: %d\n", written->written.size()));
  }
  std::string document = common::EncodePatchManifest(manifest);
  if (signing) {
    auto signed_doc =
        SignForPublishing(signing->keys, document, signing->options, common::UtcNow());
    if (!signed_doc) return common::Fail(signed_doc.error());
    PrintErr(DescribeSigned(signed_doc->facts) + "\n");
    document = std::move(signed_doc->text);
  }
  return common::os::WriteFileAtomic(common::os::JoinPath(staged, std::string(kManifestName)),
                                     document);
}

// Whether a is b or a folder below it.
bool Within(const std::string& a, const std::string& b) {
  fs::path rel = common::os::PathFromUtf8(a).lexically_normal().lexically_relative(
      common::os::PathFromUtf8(b).lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

// Moves a folder (MoveFileEx's "replace" flag, which os::Rename uses for
// files, is not for folders on Windows).
Status MoveFolder(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(common::os::PathFromUtf8(from), common::os::PathFromUtf8(to), ec);
  if (ec) return common::Fail(common::Errorf("rename %s %s: %s", from, to, ec.message()));
  return {};
}

void RemoveTree(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(common::os::PathFromUtf8(dir), ec);
}

Error StandsThere(const std::string& folder) {
  return common::Errorf(
      "%s already exists: publish makes that folder itself and removes no folder it did not "
      "make; move it away (a publish that was stopped can leave it behind) and publish again",
      folder);
}

// Makes staged, which must not exist (a folder there is not this run's to
// remove), with its parent folders.
Status MakeStaged(const std::string& staged) {
  if (common::os::Exists(staged)) return common::Fail(StandsThere(staged));
  if (auto st = common::os::MakeDirs(common::os::DirName(staged)); !st) return st;
  std::error_code ec;
  if (fs::create_directory(common::os::PathFromUtf8(staged), ec)) return {};
  // Made meanwhile by someone else (another publish into the same folder).
  if (!ec || ec == std::errc::file_exists) return common::Fail(StandsThere(staged));
  return common::Fail(common::Errorf("mkdir %s: %s", staged, ec.message()));
}

}  // namespace

int RunPublishCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kPublishUsage);
  std::set<std::string> options = SigningValueOptions();
  options.insert({"version", "key", "generated-at", "block-size", "block-index-min", "served-at"});
  auto args = ParseArgs(argv, options, {"block-index", "replace"});
  if (!args) return UsageError("publish", args.error().message(), kPublishUsage);
  if (args->positional.size() != 2) {
    return UsageError("publish", "expects CLIENT_DIR and OUT_DIR", kPublishUsage);
  }
  if (!args->Get("version")) return UsageError("publish", "--version is required", kPublishUsage);
  auto index_options = BlockIndexOptionsFrom(*args);
  if (!index_options) return UsageError("publish", index_options.error().message(), kPublishUsage);
  auto signing_options = SigningOptionsFrom(*args, common::SignedKind::kPatchManifest);
  if (!signing_options) {
    return UsageError("publish", signing_options.error().message(), kPublishUsage);
  }
  auto keys = SigningKeysFrom(*args);
  if (!keys) return Failure(keys.error());
  std::optional<Signing> signing;
  if (!keys->empty()) signing = Signing{std::move(*keys), *signing_options};
  auto client = common::os::AbsolutePath(args->positional[0]);
  auto out = common::os::AbsolutePath(args->positional[1]);
  if (!client) return Failure(client.error());
  if (!out) return Failure(out.error());
  if (Within(*out, *client) || Within(*client, *out)) {
    return Failure(Error("CLIENT_DIR and OUT_DIR must not hold one another"));
  }

  const std::string staged = *out + std::string(kStagedSuffix);
  const std::string previous = *out + std::string(kPreviousSuffix);
  // A folder at either name is not this run's: said before anything is
  // written, and left as it is.
  if (common::os::Exists(previous)) return Failure(StandsThere(previous));
  if (auto st = MakeStaged(staged); !st) return Failure(st.error());
  if (auto st = WriteTree(*client, staged, *args, *index_options, signing); !st) {
    RemoveTree(staged);
    return Failure(st.error());
  }

  auto existing = common::os::Stat(*out);
  const bool empty = existing && existing->is_dir && FilesBelow(*out).empty();
  if (existing && !empty && !args->Has("replace")) {
    if (!SameTree(*out, staged)) {
      RemoveTree(staged);
      return Failure(common::Errorf("%s holds another published tree; --replace replaces it",
                                    args->positional[1]));
    }
    if (auto otherwise = SignedOtherwise(*out, staged)) {
      RemoveTree(staged);
      return Failure(common::Errorf(
          "%s holds this tree signed otherwise (%s): a cache in front of the host may go on "
          "serving the manifest it kept, and launchers that took a higher sequence refuse it; "
          "publish the tree under a new version folder, or --replace replaces it anyway",
          args->positional[1], *otherwise));
    }
  }
  if (existing) {
    if (auto st = MoveFolder(*out, previous); !st) {
      RemoveTree(staged);
      return Failure(st.error());
    }
  }
  if (auto st = MoveFolder(staged, *out); !st) {
    if (existing) (void)MoveFolder(previous, *out);
    RemoveTree(staged);
    return Failure(st.error());
  }
  RemoveTree(previous);
  const std::string served_at = ServedAt(*args, *out);
  PrintOut("published " + args->positional[1] + "\n");
  PrintOut("the payload's \"patcher\" for this tree served at " + served_at +
           " (--served-at names another address):\n" +
           PatcherMember(*args->Get("version"), served_at) + "\n");
  return 0;
}

}  // namespace tool
