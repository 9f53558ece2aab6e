/*
 * Turns command-line options and key files into the inputs for signing, then signs a JSON document
 * for publication. SigningOptionsFrom and SigningKeysFrom build the SigningOptions and key list
 * that SignForPublishing takes. SignForPublishing settles the sequence and expiry, refuses an
 * already-signed document unless resigning, strips old signed members, checks that the launcher's
 * own decoder accepts the text, and only then signs it with every key.
 */
#include "signing.h"

#include <chrono>

#include "args.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/os/file.h"
#include "common/patcher/manifest.h"
#include "common/selfupdate/update_manifest.h"

namespace tool {
namespace {

using common::Errorf;
using common::Fail;

// The launcher's own reading of a document of kind.
common::Status ReadsAs(common::SignedKind kind, std::string_view document) {
  // Any kind other than kPatchManifest is checked with the launcher update manifest decoder.
  if (kind == common::SignedKind::kPatchManifest) {
    auto m = common::DecodePatchManifest(document);
    if (!m) return Fail(m.error());
    return {};
  }
  auto m = common::DecodeLauncherUpdateManifest(document);
  if (!m) return Fail(m.error());
  return {};
}

// Rejects text that does not parse as well as zero and negatives, so "0" yields nullopt just as
// "abc" does.
std::optional<int64_t> ParsePositive(std::string_view text) {
  auto n = ParseWholeNumber(text);
  if (!n || *n < 1) return std::nullopt;
  return n;
}

}  // namespace

common::Result<SignedOutput> SignForPublishing(std::span<const common::PrivateKey> keys,
                                               std::string_view document,
                                               const SigningOptions& options, common::UtcTime now) {
  common::SignedFacts facts;
  facts.kind = options.kind;
  // An explicit --sequence wins; otherwise the signing time as a number, which grows with each
  // later signing.
  facts.sequence = options.sequence.value_or(common::UtcTimeNumber(now));
  // An explicit --expires wins over valid_days; with the default of 30, the expiry is now plus 30
  // days.
  facts.expires = options.expires.value_or(now + std::chrono::days(options.valid_days));
  // An expiry equal to now is refused as well, since it would already be expired when read.
  if (facts.expires <= now) {
    return Fail(Errorf("the expiry %s is not in the future", common::FormatUtcTime(facts.expires)));
  }

  auto parsed = common::json::Parse(document);
  if (!parsed) return Fail(Errorf("the document is not JSON: %w", parsed.error()));
  std::string plain(document);
  // A document counts as signed only when it is a JSON object with a top-level "signature" member.
  // If its earlier facts fail to decode, the message leaves out their description and the sequence
  // check below is skipped.
  if (parsed->is_object() && parsed->contains("signature")) {
    auto earlier = common::DecodeSignedFacts(*parsed);
    if (!options.resign) {
      return Fail(common::Error(
          "the document is already signed" + (earlier ? " (" + DescribeSigned(*earlier) + ")" : "") +
          "; add --resign to sign it again"));
    }
    // An equal sequence is accepted; only a strictly lower one is refused.
    if (earlier && facts.sequence < earlier->sequence) {
      return Fail(Errorf(
          "sequence %d is lower than the %d the document carried: launchers that took it would "
          "refuse this one",
          facts.sequence, earlier->sequence));
    }
  }
  // Stripping works on the raw text and runs whenever resign is set, even for a document that
  // carried no signature.
  if (options.resign) {
    auto stripped = common::RemoveSignedMembers(document);
    if (!stripped) return Fail(stripped.error());
    plain = std::move(*stripped);
  }
  // Checked on the stripped text, so the launcher's decoder sees exactly what gets signed.
  if (auto st = ReadsAs(options.kind, plain); !st) {
    return Fail(Errorf("the document is not a %s the launcher accepts: %w",
                       common::SignedKindName(options.kind), st.error()));
  }
  auto text = common::SignDocumentAs(keys, plain, facts);
  if (!text) return Fail(text.error());
  return SignedOutput{std::move(*text), facts};
}

std::set<std::string> SigningValueOptions() { return {"sequence", "expires", "valid-days"}; }

// kind comes from the caller, and resign stays false for the caller to set. Only options present
// in args override the defaults.
common::Result<SigningOptions> SigningOptionsFrom(const Args& args, common::SignedKind kind) {
  SigningOptions options;
  options.kind = kind;
  if (auto text = args.Get("sequence")) {
    options.sequence = ParsePositive(*text);
    if (!options.sequence) {
      return Fail(Errorf("--sequence %q is not a whole number of 1 or more", *text));
    }
  }
  auto expires = args.Get("expires");
  auto days = args.Get("valid-days");
  // Both options together are refused before either value is parsed.
  if (expires && days) return Fail(common::Error("--expires and --valid-days exclude each other"));
  if (expires) {
    options.expires = common::ParseUtcTime(*expires);
    if (!options.expires) {
      return Fail(Errorf("--expires %q is not a time YYYY-MM-DDTHH:MM:SSZ", *expires));
    }
  }
  // Bounded to 1 through kMaxValidDays (3650), so the cast to int below cannot lose digits.
  if (days) {
    auto n = ParsePositive(*days);
    if (!n || *n > kMaxValidDays) {
      return Fail(Errorf("--valid-days %q is not a number of days from 1 to %d", *days,
                         kMaxValidDays));
    }
    options.valid_days = static_cast<int>(*n);
  }
  return options;
}

common::Result<common::PrivateKey> ReadPrivateKeyFile(const std::string& path) {
  auto text = common::os::ReadFile(path);
  if (!text) return Fail(text.error());
  auto key = common::ParsePrivateKey(*text);
  // The path leads the message, so the operator can tell which of several --key files failed.
  if (!key) return Fail(Errorf("%s: clave privada inválida: %w", path, key.error()));
  return *key;
}

common::Result<std::vector<common::PrivateKey>> SigningKeysFrom(const Args& args) {
  std::vector<common::PrivateKey> keys;
  // Keys keep the order of the --key options, and the first file that fails stops the whole read.
  for (const std::string& path : args.GetAll("key")) {
    auto key = ReadPrivateKeyFile(path);
    if (!key) return Fail(key.error());
    keys.push_back(*key);
  }
  return keys;
}

std::string DescribeSigned(const common::SignedFacts& facts) {
  return common::Sprintf("signed %s, sequence %d, expires %s", common::SignedKindName(facts.kind),
                         facts.sequence, common::FormatUtcTime(facts.expires));
}

}  // namespace tool
