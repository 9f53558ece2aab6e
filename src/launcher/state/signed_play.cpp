/*
 * Derives when play must stop from the signed documents the record last accepted.
 * lastAcceptedPlayLimit picks the earlier expiry, signedPlayBlock turns a passed or missing limit
 * into the texts shown and logged, and launcherDocumentDue tells when the launcher update needs
 * renewing.
 */
#include "launcher/state/signed_play.h"

#include <string_view>

#include "common/base/format.h"

namespace launcher {
namespace {

using common::SignedKind;

constexpr std::string_view kAskTheOperator = "si no llega, avisa al administrador del servidor.";

}  // namespace

common::Result<SignedPlayLimit> lastAcceptedPlayLimit(const common::SignedStateFile& record) {
  auto patch = record.LastAccepted(SignedKind::kPatchManifest);
  // A failed read of either kind fails the whole limit rather than giving a partial one.
  if (!patch) return common::Fail(patch.error());
  auto update = record.LastAccepted(SignedKind::kLauncherUpdate);
  if (!update) return common::Fail(update.error());
  SignedPlayLimit limit;
  // Without an accepted manifest the limit has no expiry, which signedPlayBlock turns into the "no
  // signed patch" block.
  if (!*patch) return limit;
  limit.expires = (*patch)->expires;
  // The earlier expiry wins: a manifest expiring on day 10 and an update on day 7 give the
  // update's day 7.
  if (*update && (*update)->expires < *limit.expires) {
    limit = {SignedKind::kLauncherUpdate, (*update)->expires};
  }
  return limit;
}

std::optional<common::UtcTime> launcherDocumentDue(const common::SignedStateFile& record,
                                                   common::UtcTime now) {
  auto update = record.LastAccepted(SignedKind::kLauncherUpdate);
  // Due only within kSignedRenewAhead of expiry, an expired one included; a read error or no
  // accepted update gives nullopt.
  if (!update || !*update || (*update)->expires - now > kSignedRenewAhead) return std::nullopt;
  return (*update)->expires;
}

std::optional<SignedPlayBlock> signedPlayBlock(const SignedPlayLimit& limit, common::UtcTime now) {
  if (!limit.expires) {
    return SignedPlayBlock{
        "Sin parche firmado",
        "El launcher aún no ha aceptado ningún parche firmado del servidor. No se puede jugar "
        "hasta recibir uno; " + std::string(kAskTheOperator),
        "PATCH STOP no signed patch-manifest accepted yet; launch gate blocked"};
  }
  // At exactly the expiry time play is already blocked.
  if (now < *limit.expires) return std::nullopt;
  const std::string when = common::FormatUtcTime(*limit.expires);
  const std::string log = common::Sprintf("PATCH STOP signed %s expired at %s; launch gate blocked",
                                          common::SignedKindName(limit.kind), when);
  // The message names which of the two documents expired.
  if (limit.kind == SignedKind::kLauncherUpdate) {
    return SignedPlayBlock{"Actualización del launcher caducada",
                           "La actualización firmada del launcher caducó el " + when +
                               ". No se puede jugar hasta recibir una nueva; " +
                               std::string(kAskTheOperator),
                           log};
  }
  return SignedPlayBlock{"Parche firmado caducado",
                         "El parche firmado del servidor caducó el " + when +
                             ". No se puede jugar hasta recibir uno nuevo; " +
                             std::string(kAskTheOperator),
                         log};
}

}  // namespace launcher
