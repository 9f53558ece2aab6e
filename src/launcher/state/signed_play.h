#pragma once
// How long a realm that signs lets the installed client be played: only while
// the signed documents the launcher last accepted are unexpired, whatever the
// unsigned payload says of the update being optional or of the patcher and
// the self-update being off, so that a host taken over cannot keep players
// on an old release for longer than the operator signed for. The patch
// manifest always counts; the launcher update document counts once one was
// accepted (self-updates were on), and a signed document that offers no
// newer build is how an operator leaves them off.

#include <chrono>
#include <optional>
#include <string>

#include "common/base/error.h"
#include "common/base/signed_document.h"
#include "common/base/utc_time.h"
#include "common/config/signed_state.h"

namespace launcher {

struct SignedPlayLimit {
  // The document that expires first.
  common::SignedKind kind = common::SignedKind::kPatchManifest;
  // nullopt: no patch manifest was accepted yet, or the record was written by
  // a launcher from before the expiry was kept (the next manifest accepted,
  // the same one fetched again included, records it).
  std::optional<common::UtcTime> expires;

  bool operator==(const SignedPlayLimit&) const = default;
};

// The limit of the documents the record names; its errors (a damaged record).
common::Result<SignedPlayLimit> lastAcceptedPlayLimit(const common::SignedStateFile& record);

// Why play has ended: the patch state's message, the text for the player
// (LastError, the boxes) and the log line.
struct SignedPlayBlock {
  std::string state;
  std::string text;
  std::string log;

  bool operator==(const SignedPlayBlock&) const = default;
};

// The block once limit has passed at now (at its expiry, as a signed
// document is refused), or when it has none; nullopt while play is allowed.
std::optional<SignedPlayBlock> signedPlayBlock(const SignedPlayLimit& limit, common::UtcTime now);

// How long before its expiry a run that would not look for a new launcher
// build (a background run) fetches the signed launcher update document
// anyway: it bounds play too, and a launcher left open for days would
// otherwise close the gate at its expiry.
inline constexpr std::chrono::hours kSignedRenewAhead{24};

// The expiry of the launcher update document the record names when it falls
// within kSignedRenewAhead of now (or has passed); nullopt otherwise, when
// none was accepted or the record cannot be read (the run's own check of the
// record reports that).
std::optional<common::UtcTime> launcherDocumentDue(const common::SignedStateFile& record,
                                                   common::UtcTime now);

}  // namespace launcher
