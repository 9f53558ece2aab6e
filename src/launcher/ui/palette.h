#pragma once
// Every colour the launcher draws, by role. Drawing code names a colour from
// here and never writes a value, so a colour changes in one place. The
// artwork (tools/artwork) is painted to harmonise with the golds, blues and
// greys below.

#include "launcher/ui/color.h"

namespace launcher::ui::palette {

// Surfaces and outlines shared by several parts of the window.
inline constexpr Color kBackdrop = rgb(0x05, 0x0C, 0x12);     // the window without a picture
inline constexpr Color kPanelFill = rgb(0x06, 0x13, 0x1D);    // header box, settings panel
inline constexpr Color kFieldFill = rgb(0x08, 0x18, 0x22);    // subpanels, play overlay
inline constexpr Color kFieldFrame = rgb(0x42, 0x57, 0x66);   // subpanel outline
inline constexpr Color kHeaderFrame = rgb(0x33, 0x45, 0x50);  // header box outline
inline constexpr Color kHeaderRule = rgb(0x5E, 0x6B, 0x72);   // the header's divider
inline constexpr Color kTrackFill = rgb(0x12, 0x22, 0x2E);    // empty load bar
inline constexpr Color kTrackFrame = rgb(0x59, 0x6C, 0x78);   // load and progress bar outline

// Status: the label and its dot, server state, load levels, event states.
inline constexpr Color kStatusGood = rgb(0x42, 0xD7, 0x66);     // available, online
inline constexpr Color kStatusBad = rgb(0xD2, 0x4C, 0x46);      // locked, offline
inline constexpr Color kStatusWarning = rgb(0xDD, 0xB0, 0x37);  // maintenance, update needed
inline constexpr Color kStatusBusy = rgb(0xE5, 0xBE, 0x69);     // verifying, play overlay title
inline constexpr Color kLoadLow = rgb(0x2F, 0xB5, 0x55);
inline constexpr Color kLoadMedium = kStatusWarning;
inline constexpr Color kLoadHigh = rgb(0xD2, 0x41, 0x3C);
inline constexpr Color kEventActive = rgb(0x52, 0xA8, 0xF0);
inline constexpr Color kEventOther = rgb(0xDD, 0xB7, 0x55);

// Header counters.
inline constexpr Color kCounter = rgb(0xE7, 0xBA, 0x5C);
inline constexpr Color kCounterLabel = rgb(0xE5, 0xEA, 0xEE);
inline constexpr Color kCounterSubLabel = rgb(0xBE, 0xD0, 0xDC);

// Panel texts.
inline constexpr Color kServerName = rgb(0xEC, 0xEF, 0xF0);
inline constexpr Color kServerPlayers = rgb(0xEC, 0xEF, 0xF1);
inline constexpr Color kLoadPercent = rgb(0xBF, 0xCA, 0xD3);
inline constexpr Color kNewsTitle = rgb(0xEF, 0xEF, 0xEC);
inline constexpr Color kNewsDate = rgb(0x9E, 0xBA, 0xD4);
inline constexpr Color kNewsExcerpt = rgb(0xC2, 0xCF, 0xD8);
inline constexpr Color kEventTime = rgb(0xD0, 0xDC, 0xE6);
inline constexpr Color kEventName = rgb(0xEB, 0xED, 0xEC);
inline constexpr Color kConnecting = rgb(0xC6, 0xD3, 0xDC);  // "CONECTANDO CON EL CMS..."
inline constexpr Color kHiddenText = rgb(0xB4, 0xC1, 0xCB);  // a panel switched off
inline constexpr Color kEmptyText = rgb(0xC8, 0xD0, 0xD7);   // nothing published
inline constexpr Color kNoDataText = rgb(0xB9, 0xC7, 0xD1);  // no payload yet

// The bottom area: hover frames, the play overlay, the patch line and box.
inline constexpr Color kHoverGold = rgb(0xF3, 0xC7, 0x65);
inline constexpr Color kPlayOverlayFrame = rgb(0x8E, 0x6F, 0x3A);
inline constexpr Color kPlayOverlayLine = rgb(0xBD, 0xCB, 0xD5);
inline constexpr Color kPatchMessage = rgb(0xD5, 0xDE, 0xE5);
inline constexpr Color kProgressFill = rgb(0x07, 0x15, 0x1E);
inline constexpr Color kProgressFrame = rgb(0xB9, 0x91, 0x46);
inline constexpr Color kProgressTitle = rgb(0xEE, 0xD0, 0x8B);
inline constexpr Color kProgressTrack = rgb(0x0F, 0x21, 0x2D);
inline constexpr Color kProgressBar = rgb(0xE1, 0xB4, 0x4D);
inline constexpr Color kProgressDetail = rgb(0xBE, 0xCC, 0xD6);

// Buttons, choices and the check box of the settings overlay.
inline constexpr Color kPrimaryFill = rgb(0xAC, 0x7C, 0x2B);
inline constexpr Color kPrimaryHoverFill = rgb(0xD0, 0x9D, 0x3A);
inline constexpr Color kPrimaryFrame = rgb(0xF1, 0xC6, 0x64);
inline constexpr Color kPrimaryLabel = rgb(0x12, 0x10, 0x0C);
inline constexpr Color kSecondaryFill = rgb(0x08, 0x1E, 0x2C);
inline constexpr Color kSecondaryHoverFill = rgb(0x0D, 0x2D, 0x40);
inline constexpr Color kSecondaryFrame = rgb(0xA9, 0x82, 0x3E);
inline constexpr Color kSecondaryLabel = rgb(0xE1, 0xE9, 0xEF);
inline constexpr Color kChoiceFill = rgb(0x09, 0x1B, 0x26);
inline constexpr Color kChoiceSelectedFill = rgb(0x0F, 0x3E, 0x5E);
inline constexpr Color kChoiceFrame = rgb(0x49, 0x5E, 0x6E);
inline constexpr Color kChoiceSelectedFrame = rgb(0x51, 0xB1, 0xE5);
inline constexpr Color kChoiceLabel = rgb(0xE6, 0xEC, 0xF0);
inline constexpr Color kCheckFill = rgb(0x09, 0x20, 0x2D);
inline constexpr Color kCheckFrame = rgb(0x61, 0x84, 0x99);
inline constexpr Color kCheckMark = rgb(0x68, 0xBC, 0xEF);
inline constexpr Color kCheckLabel = rgb(0xDA, 0xE3, 0xEA);

// The settings overlay.
inline constexpr Color kSettingsFrame = rgb(0x9D, 0x7D, 0x41);
inline constexpr Color kSettingsTitle = rgb(0xE7, 0xC5, 0x7E);
inline constexpr Color kSettingsClose = rgb(0xD2, 0xDE, 0xE8);
inline constexpr Color kSettingsRule = rgb(0x3E, 0x50, 0x5E);
inline constexpr Color kSettingsHeading = rgb(0xDB, 0xBC, 0x77);
inline constexpr Color kSettingsLabel = rgb(0xC3, 0xCF, 0xD9);
inline constexpr Color kSettingsValue = rgb(0xE8, 0xED, 0xF1);
inline constexpr Color kSettingsArrow = rgb(0xDC, 0xE4, 0xEB);
inline constexpr Color kSettingsFootnote = rgb(0x9E, 0xB2, 0xBF);
inline constexpr Color kListFill = rgb(0x0A, 0x1C, 0x28);
inline constexpr Color kListSelectedFill = rgb(0x16, 0x43, 0x64);
inline constexpr Color kListFrame = rgb(0x4D, 0x64, 0x76);
inline constexpr Color kListText = rgb(0xE6, 0xEB, 0xEF);

}  // namespace launcher::ui::palette
