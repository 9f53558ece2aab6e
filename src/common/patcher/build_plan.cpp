/*
 * Sums the lengths of the plan's segments that are read from the local file.
 */
#include "common/patcher/build_plan.h"

namespace common {

int64_t BuildPlan::LocalBytes() const {
  int64_t n = 0;
  for (const PlanSegment& s : segments) {
    if (s.local >= 0) n += s.length;
  }
  return n;
}

}  // namespace common
