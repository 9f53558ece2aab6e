/*
 * Checks the launcher's pure status decisions against tables of cases: operationalAccessBlock
 * turns the server's access record, whether the payload was fetched, and the offline setting into
 * a block verdict, and launcherStatusLabel turns the same inputs, plus the patch gate and whether
 * a run is active, into the status bar's text and tone. formatPatchBytes is checked for its units,
 * its rounding and its independence from the process locale. Each table row is labelled with
 * SCOPED_TRACE, so a failure names its case.
 */
#include "launcher/state/play_decision.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "launcher/state/patch_state.h"

namespace launcher {
namespace {

// Short colour names for the four tones that the expected labels use.
constexpr StatusTone kAmber = StatusTone::kBusy;
constexpr StatusTone kOrange = StatusTone::kWarning;
constexpr StatusTone kRed = StatusTone::kBad;
constexpr StatusTone kGreen = StatusTone::kGood;

// Baseline record with status "open" and play enabled; the first case shows it gives no block and
// the green available label.
common::AccessControl Open() {
  common::AccessControl a;
  a.Status = "open";
  a.PlayEnabled = true;
  return a;
}

// Copies the baseline and applies one edit, so each case names only the fields it changes. The
// lambdas use the comma operator to set several fields in one statement.
template <typename F>
common::AccessControl OpenWith(F change) {
  common::AccessControl a = Open();
  change(a);
  return a;
}

// One case per rule of the verdict, and the label the status bar shows for
// it with the gate ready and no run active.
TEST(OperationalAccessBlockTest, RulesInOrder) {
  // payloadOK false stands for an unreachable CMS, and allowOffline feeds
  // config.AllowLaunchWhenAPIOffline. label is the bar's text with the gate ready and no run
  // active.
  struct Case {
    const char* name;
    common::AccessControl access;
    bool payloadOK;
    bool allowOffline;
    AccessBlock want;
    StatusLabel label;
  };
  // The texts expected when the record carries no message of its own.
  const std::string kLockedDefault = "El acceso al juego está temporalmente deshabilitado.";
  // Appends "9." until the string is at least 1 MiB long, which is 524,288 pairs. The expected
  // verdicts keep only its first 1,000 characters, followed by "…".
  const std::string kHuge = [] {
    std::string s;
    while (s.size() < (1 << 20)) s += "9.";
    return s;
  }();
  const std::string kEmergencyDefault =
      "Acceso temporalmente bloqueado por mantenimiento de emergencia.";
  // The cases show the precedence of the rules. Minimum version beats emergency, and emergency
  // beats maintenance. Status is matched without regard to case but is not trimmed, while messages
  // and ETAs are trimmed. A CMS that cannot be reached blocks unless offline play is allowed, but
  // the label stays red.
  const Case cases[] = {
      {"open server", Open(), true, false, {}, {"SERVIDOR DISPONIBLE", kGreen}},
      {"status case ignored: Maintenance",
       OpenWith([](auto& a) { a.Status = "Maintenance"; }), true, false,
       {true, "MANTENIMIENTO", "Servidor en mantenimiento."}, {"MANTENIMIENTO", kOrange}},
      {"status with blanks matches no word",
       OpenWith([](auto& a) { a.Status = " maintenance "; }), true, false, {},
       {"SERVIDOR DISPONIBLE", kGreen}},
      {"play disabled", OpenWith([](auto& a) { a.PlayEnabled = false; }), true, false,
       {true, "ACCESO BLOQUEADO", kLockedDefault}, {"ACCESO BLOQUEADO", kRed}},
      {"status locked", OpenWith([](auto& a) { a.Status = "LOCKED"; }), true, false,
       {true, "ACCESO BLOQUEADO", kLockedDefault}, {"ACCESO BLOQUEADO", kRed}},
      {"locked with its own message",
       OpenWith([](auto& a) { a.PlayEnabled = false, a.Message = "  Cerrado hoy \n"; }), true,
       false, {true, "ACCESO BLOQUEADO", "Cerrado hoy"}, {"ACCESO BLOQUEADO", kRed}},
      {"emergency wins over maintenance",
       OpenWith([](auto& a) { a.EmergencyLock = true, a.Maintenance = true; }), true, false,
       {true, "ACCESO BLOQUEADO", kEmergencyDefault}, {"ACCESO BLOQUEADO", kRed}},
      {"status emergency", OpenWith([](auto& a) { a.Status = "Emergency"; }), true, false,
       {true, "ACCESO BLOQUEADO", kEmergencyDefault}, {"ACCESO BLOQUEADO", kRed}},
      {"maintenance with ETA",
       OpenWith([](auto& a) { a.Maintenance = true, a.MaintenanceETA = " 20:00 "; }), true, false,
       {true, "MANTENIMIENTO", "Servidor en mantenimiento.\n20:00"}, {"MANTENIMIENTO", kOrange}},
      {"minimum version above ours, before emergency",
       OpenWith([](auto& a) {
         // With the 1.3.1 and 1.3 cases passing, this shows the launcher's own version compares as
         // at least 1.3.1 and below 1.3.2.
         a.MinimumLauncherVersionEnabled = true, a.MinimumLauncherVersion = "1.3.2";
         a.EmergencyLock = true, a.Maintenance = true;
       }),
       true, false,
       {true, "ACTUALIZACIÓN REQUERIDA",
        "Este servidor requiere Launcher 1.3.2 o superior. Pulsa ACTUALIZAR."},
       {"ACTUALIZACIÓN REQUERIDA", kOrange}},
      // A verdict is worked out on every repaint and shown in a box: server
      // texts of megabytes reach it cut to 1,000 characters.
      {"huge minimum version",
       OpenWith([&](auto& a) {
         a.MinimumLauncherVersionEnabled = true, a.MinimumLauncherVersion = kHuge;
       }),
       true, false,
       {true, "ACTUALIZACIÓN REQUERIDA",
        "Este servidor requiere Launcher " + kHuge.substr(0, 1000) +
            "… o superior. Pulsa ACTUALIZAR."},
       {"ACTUALIZACIÓN REQUERIDA", kOrange}},
      {"huge maintenance message and ETA",
       OpenWith([&](auto& a) {
         // Message and ETA are each cut to 1,000 characters and joined by a newline, as in the ETA
         // case.
         a.Maintenance = true, a.Message = kHuge, a.MaintenanceETA = kHuge;
       }),
       true, false,
       {true, "MANTENIMIENTO", kHuge.substr(0, 1000) + "…\n" + kHuge.substr(0, 1000) + "…"},
       {"MANTENIMIENTO", kOrange}},
      {"minimum version ours",
       OpenWith([](auto& a) {
         a.MinimumLauncherVersionEnabled = true, a.MinimumLauncherVersion = "1.3.1";
       }),
       true, false, {}, {"SERVIDOR DISPONIBLE", kGreen}},
      {"minimum version older",
       OpenWith([](auto& a) {
         a.MinimumLauncherVersionEnabled = true, a.MinimumLauncherVersion = "1.3";
       }),
       true, false, {}, {"SERVIDOR DISPONIBLE", kGreen}},
      {"minimum version rule disabled",
       OpenWith([](auto& a) { a.MinimumLauncherVersion = "9.0"; }), true, false, {},
       {"SERVIDOR DISPONIBLE", kGreen}},
      {"no access information and CMS unreachable", common::AccessControl{}, false, false,
       {true, "CMS SIN CONEXIÓN", "No se puede validar el estado operativo del servidor."},
       {"ACCESO BLOQUEADO", kRed}},
      {"no access information, offline play allowed", common::AccessControl{}, false, true, {},
       {"CMS SIN CONEXIÓN", kRed}},
      {"blank status skips to reachability",
       [] {
         // A whitespace-only status with the maintenance flag set still yields no block, so a
         // blank status bypasses the flag rules.
         common::AccessControl a;
         a.Status = " \t";
         a.Maintenance = true;
         return a;
       }(),
       true, false, {}, {"SERVIDOR DISPONIBLE", kGreen}},
      {"open server still needs the CMS", Open(), false, false,
       {true, "CMS SIN CONEXIÓN", "No se puede validar el estado operativo del servidor."},
       {"ACCESO BLOQUEADO", kRed}},
  };
  // Both functions see the same payload; the config keeps its defaults except for the offline
  // flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::LauncherPayload payload;
    payload.Access = c.access;
    common::Config config;
    config.AllowLaunchWhenAPIOffline = c.allowOffline;
    EXPECT_EQ(operationalAccessBlock(c.payloadOK, payload, config), c.want);
    EXPECT_EQ(launcherStatusLabel(c.payloadOK, patchGateReady, false, payload, config), c.label);
  }
}

// A pending gate or an active run shows the amber verifying label whatever the payload says. A
// blocked gate with no run shows the update label even over maintenance.
TEST(LauncherStatusLabelTest, GateAndRunComeFirst) {
  common::LauncherPayload maintenance;
  maintenance.Access = OpenWith([](auto& a) { a.Maintenance = true; });
  common::LauncherPayload open;
  open.Access = Open();
  const StatusLabel verifying{"VERIFICANDO / ACTUALIZANDO", kAmber};
  struct Case {
    int32_t gate;
    bool running;
    // The reference binds to the two local payloads above, which outlive the array.
    const common::LauncherPayload& payload;
    StatusLabel want;
  };
  const Case cases[] = {
      {patchGatePending, false, open, verifying},
      {patchGateReady, true, maintenance, verifying},
      {patchGateBlocked, true, open, verifying},
      {patchGateBlocked, false, open, {"ACTUALIZACIÓN REQUERIDA", kOrange}},
      {patchGateBlocked, false, maintenance, {"ACTUALIZACIÓN REQUERIDA", kOrange}},
      {patchGateReady, false, maintenance, {"MANTENIMIENTO", kOrange}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gate " << c.gate << " running " << c.running);
    EXPECT_EQ(launcherStatusLabel(true, c.gate, c.running, c.payload, common::Config{}), c.want);
  }
}

// Below 1,024 bytes the count is a whole number of B, KB and MB show one decimal, and GB shows
// two; negatives give "0 B". 1048575 gives "1024.0 KB", not "1.0 MB", so the unit is chosen before
// rounding.
TEST(FormatPatchBytesTest, UnitsAndRounding) {
  struct Case {
    int64_t bytes;
    const char* want;
  };
  const Case cases[] = {
      {0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KB"},
      {1536, "1.5 KB"},     {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}, {-5, "0 B"},
      {5368709120, "5.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPatchBytes(c.bytes), c.want) << c.bytes;
}

// The GTK window sets the process's locale from the environment; a Spanish
// one writes decimal commas with printf.
TEST(FormatPatchBytesTest, PointWhateverTheLocale) {
  // Copied into a string, since a later setlocale call may overwrite the returned text.
  std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  // Locale names differ between systems, so each spelling is tried until one is accepted.
  for (const char* name : {"es_ES.UTF-8", "es_ES.utf8", "Spanish_Spain.1252", "es-ES"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = name;
      break;
    }
  }
  // When every call failed, the locale is unchanged, so skipping here leaves nothing to restore.
  if (comma == nullptr) GTEST_SKIP() << "no Spanish locale on this machine";
  // Confirms the decimal separator really is a comma, so the checks below can tell a
  // locale-dependent format apart.
  EXPECT_EQ(*std::localeconv()->decimal_point, ',') << comma;
  EXPECT_EQ(formatPatchBytes(1536), "1.5 KB");
  EXPECT_EQ(formatPatchBytes(1073741824), "1.00 GB");
  // Restores the saved locale for later tests in the same process; EXPECT failures do not return
  // early, so this line always runs once the skip is passed.
  std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace
}  // namespace launcher
