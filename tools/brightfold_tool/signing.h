#pragma once
// Signing a document for publication: what `sign`, `manifest --key` and
// `launcher-manifest --key` share, and what a publishing command calls to
// sign what it uploads.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "common/base/error.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/base/utc_time.h"

namespace tool {

// How long a signed document stays valid unless told otherwise: an operator
// signing offline signs again within a month.
inline constexpr int kDefaultValidDays = 30;
// The longest validity --valid-days takes (ten years).
inline constexpr int kMaxValidDays = 3650;

struct SigningOptions {
  common::SignedKind kind = common::SignedKind::kPatchManifest;
  // Default: the signing time as YYYYMMDDHHMMSS (UtcTimeNumber), which grows
  // by itself, so a document signed later always carries a higher one.
  std::optional<int64_t> sequence;
  // Default: valid_days after the signing time.
  std::optional<common::UtcTime> expires;
  int valid_days = kDefaultValidDays;
  // A document that is already signed is signed again (its signed members
  // replaced) rather than refused.
  bool resign = false;
};

struct SignedOutput {
  std::string text;  // the signed document, to write as it is
  common::SignedFacts facts;
};

// document signed with every key of keys (one or more; signed_document.h:
// the last signature is by keys[0], the one launchers of earlier builds
// read) as options say, at now. The document must first
// read as the launcher reads a document of that kind (so that a launcher
// update manifest is never signed as a patch manifest, nor the reverse);
// one already signed is refused unless options.resign, and then refused
// when the new sequence is lower than the one it carried (launchers that saw
// it would refuse the new one). Errors name the reason in a sentence of
// their own; the launcher's error is kept where it is the reason.
common::Result<SignedOutput> SignForPublishing(std::span<const common::PrivateKey> keys,
                                               std::string_view document,
                                               const SigningOptions& options, common::UtcTime now);

// The value options SigningOptionsFrom reads: sequence, expires, valid-days.
std::set<std::string> SigningValueOptions();

// options.kind and options.resign are the caller's; --sequence N (1 or
// more), --expires YYYY-MM-DDTHH:MM:SSZ (in the future, checked by
// SignForPublishing) or --valid-days D (1 to kMaxValidDays) from args.
common::Result<SigningOptions> SigningOptionsFrom(const Args& args, common::SignedKind kind);

// The private key in the file at path; "PATH: clave privada inválida: ..."
// for a file that holds none.
common::Result<common::PrivateKey> ReadPrivateKeyFile(const std::string& path);

// The keys of every --key in args (ReadPrivateKeyFile), in the order given:
// none without --key.
common::Result<std::vector<common::PrivateKey>> SigningKeysFrom(const Args& args);

// "signed KIND, sequence N, expires T" for the operator.
std::string DescribeSigned(const common::SignedFacts& facts);

}  // namespace tool
