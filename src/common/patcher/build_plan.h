#pragma once
// Where each byte of a file being built comes from: the local file (the
// player's old version) or the server.

#include <cstdint>
#include <string>
#include <vector>

namespace common {

struct PlanSegment {
  int64_t offset = 0;  // in the file being built
  int64_t length = 0;
  int64_t local = -1;  // offset in the local file, or -1: from the server

  bool operator==(const PlanSegment&) const = default;
};

// Segments in file order that together cover [0, size) of the file exactly.
struct BuildPlan {
  std::string local_path;  // the file the local segments are read from
  std::vector<PlanSegment> segments;

  // Bytes the plan copies from the local file.
  int64_t LocalBytes() const;
};

}  // namespace common
