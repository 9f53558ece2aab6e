/*
 * Decides whether play is blocked and what the status label says. operationalAccessBlock tries the
 * Access record's rules in a fixed order and returns the first block; those rules run only when
 * Status is not blank, and reachability of the CMS is judged last. launcherStatusLabel looks at
 * the gate and any active run first, then reuses that verdict and maps its title back to a label
 * and tone. The titles are matched by value, so the label depends on these constants.
 */
#include "launcher/state/play_decision.h"

#include <string_view>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/cms/access.h"
#include "launcher/state/patch_state.h"

namespace launcher {
namespace {

// These titles also serve as keys: launcherStatusLabel picks a tone by comparing a verdict's title
// with them.
constexpr std::string_view kTitleUpdate = "ACTUALIZACIÓN REQUERIDA";
constexpr std::string_view kTitleLocked = "ACCESO BLOQUEADO";
constexpr std::string_view kTitleMaintenance = "MANTENIMIENTO";
constexpr std::string_view kTitleOffline = "CMS SIN CONEXIÓN";

// The most characters of a server's text a verdict carries. The verdict is
// worked out on every repaint and its message shown in a box, while the
// texts may be megabytes long.
constexpr size_t kMaxVerdictText = 1000;

// The status as received (untrimmed): " maintenance " matches no word. Lower
// case is never shorter than half the text, so a longer status is not
// lower-cased at all.
bool StatusIs(const std::string& status, std::string_view word) {
  // For "emergency" (9 bytes), a status of 19 bytes or more returns false without being
  // lower-cased.
  if (status.size() > 2 * word.size()) return false;
  return common::UnicodeLower(status) == word;
}

std::string Bounded(std::string_view text) { return common::Shorten(text, kMaxVerdictText); }

// A blank message falls back to the default; either one is cut to kMaxVerdictText.
std::string OrDefault(std::string_view message, std::string_view fallback) {
  std::string_view trimmed = common::TrimSpace(message);
  return Bounded(trimmed.empty() ? fallback : trimmed);
}

AccessBlock Blocked(std::string_view title, std::string message) {
  return {true, std::string(title), std::move(message)};
}

}  // namespace

AccessBlock operationalAccessBlock(bool payloadOK, const common::LauncherPayload& payload,
                                   const common::Config& config, std::string_view launcherVersion) {
  const common::AccessControl& a = payload.Access;
  // With a blank Status none of the four rules applies, whatever EmergencyLock, Maintenance or
  // PlayEnabled say; only reachability can block.
  if (!common::TrimSpace(a.Status).empty()) {
    // The version check comes first, so a required update outranks emergency, maintenance and
    // lock.
    if (auto required = common::UnmetMinimumLauncherVersion(a, launcherVersion)) {
      return Blocked(kTitleUpdate,
                     "Este servidor requiere Launcher " + Bounded(*required) +
                                       " o superior. Pulsa ACTUALIZAR.");
    }
    if (a.EmergencyLock || StatusIs(a.Status, "emergency")) {
      return Blocked(kTitleLocked,
                     OrDefault(a.Message,
                               "Acceso temporalmente bloqueado por mantenimiento de emergencia."));
    }
    if (a.Maintenance || StatusIs(a.Status, "maintenance")) {
      std::string message = OrDefault(a.Message, "Servidor en mantenimiento.");
      std::string_view eta = common::TrimSpace(a.MaintenanceETA);
      // The ETA is cut separately and added on its own line, so the message can exceed
      // kMaxVerdictText.
      if (!eta.empty()) message += "\n" + Bounded(eta);
      return Blocked(kTitleMaintenance, std::move(message));
    }
    if (!a.PlayEnabled || StatusIs(a.Status, "locked")) {
      return Blocked(kTitleLocked,
                     OrDefault(a.Message, "El acceso al juego está temporalmente deshabilitado."));
    }
  }
  // A default AccessBlock means not blocked, with empty title and message.
  if (payloadOK || config.AllowLaunchWhenAPIOffline) return {};
  return Blocked(kTitleOffline, "No se puede validar el estado operativo del servidor.");
}

StatusLabel launcherStatusLabel(bool payloadOK, int32_t gate, bool patchRunning,
                                const common::LauncherPayload& payload,
                                const common::Config& config, std::string_view launcherVersion) {
  using enum StatusTone;
  // The gate and an active run are checked before access, so a busy label hides any maintenance or
  // lock.
  if (gate == patchGatePending || patchRunning) return {"VERIFICANDO / ACTUALIZANDO", kBusy};
  if (gate == patchGateBlocked) return {std::string(kTitleUpdate), kWarning};
  AccessBlock block = operationalAccessBlock(payloadOK, payload, config, launcherVersion);
  if (block.blocked) {
    if (block.title == kTitleMaintenance) return {std::string(kTitleMaintenance), kWarning};
    if (block.title == kTitleUpdate) return {std::string(kTitleUpdate), kWarning};
    // Any other block, emergency or locked, gets the locked label in kBad.
    return {std::string(kTitleLocked), kBad};
  }
  if (payloadOK) return {"SERVIDOR DISPONIBLE", kGood};
  return {std::string(kTitleOffline), kBad};
}

}  // namespace launcher
