#pragma once
// The wall clock in the machine's local time zone.

namespace common::os {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_minutes = 0;  // local time minus UTC, east positive
};

LocalTime NowLocal();

}  // namespace common::os
