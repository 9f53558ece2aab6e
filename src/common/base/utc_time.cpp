/*
 * Converts between second-precision std::chrono instants and either the fixed text
 * "YYYY-MM-DDTHH:MM:SSZ" or the number YYYYMMDDHHMMSS. Parsing checks the punctuation at fixed
 * positions, reads each field with Digits, then lets year_month_day reject dates that do not
 * exist. Formatting and numbering both go through FieldsOf, which first clamps the instant into
 * years 0..9999 so both outputs always have four year digits.
 */
#include "common/base/utc_time.h"

#include <algorithm>
#include <cstdio>

namespace common {

using namespace std::chrono;

namespace {

// The decimal digits text[at, at + n), or -1.
int Digits(std::string_view text, size_t at, size_t n) {
  // Accepts only a run of exactly n digits, so a sign or a space gives -1. The caller must make
  // sure text holds at + n bytes; ParseUtcTime does this by checking for size 20 first.
  int value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

struct Fields {
  int year, month, day, hour, minute, second;
};

Fields FieldsOf(UtcTime t) {
  constexpr UtcTime kFirst = sys_days(year(0) / January / 1);
  constexpr UtcTime kLast = sys_days(year(9999) / December / 31) + hours(23) + minutes(59) +
                            seconds(59);
  // Clamping keeps the year at four digits, so the text keeps a fixed width that ParseUtcTime can
  // read back.
  t = std::clamp(t, kFirst, kLast);
  const sys_days day_start = floor<days>(t);
  const year_month_day date(day_start);
  // floor rounds toward the earlier day, also before 1970, so t - day_start lies in [0, 86400)
  // seconds.
  const hh_mm_ss<seconds> time(t - day_start);
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

}  // namespace

std::optional<UtcTime> ParseUtcTime(std::string_view text) {
  // 0123456789012345678 9
  // YYYY-MM-DDTHH:MM:SS Z
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const int y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  const int h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  // Month and day ranges are left to date.ok() below, which also refuses days such as 31 April.
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(h) + minutes(mi) + seconds(s);
}

std::string FormatUtcTime(UtcTime t) {
  const Fields f = FieldsOf(t);
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return out;
}

int64_t UtcTimeNumber(UtcTime t) {
  const Fields f = FieldsOf(t);
  // Each field takes two decimal places, and the clamp bounds the result at 99991231235959, well
  // within int64_t.
  return ((((int64_t{f.year} * 100 + f.month) * 100 + f.day) * 100 + f.hour) * 100 + f.minute) *
             100 +
         f.second;
}

UtcTime UtcNow() { return floor<seconds>(system_clock::now()); }

}  // namespace common
