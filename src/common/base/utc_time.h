#pragma once
// Instants written as RFC 3339 text in UTC ("2026-02-07T12:00:00Z"): the
// expiry of signed documents, and the sequence brightfold-tool gives a
// document by default.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

using UtcTime = std::chrono::sys_seconds;

// The instant of "YYYY-MM-DDTHH:MM:SSZ", exactly that form (upper-case T and
// Z, no fraction, no offset: the one form the tools write), with a date that
// exists and a time of day up to 23:59:59; nullopt for anything else.
std::optional<UtcTime> ParseUtcTime(std::string_view text);

// The form ParseUtcTime reads. Years outside 0..9999 are clamped to that range.
std::string FormatUtcTime(UtcTime t);

// The instant as the decimal number YYYYMMDDHHMMSS (2026-02-07T12:00:00Z gives
// 20260207120000): it grows with time, so a later document gets a higher one.
int64_t UtcTimeNumber(UtcTime t);

// The wall clock, to the second.
UtcTime UtcNow();

}  // namespace common
