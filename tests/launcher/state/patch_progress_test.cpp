#include "launcher/state/patch_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace launcher {
namespace {

// The window copies the record on every repaint, and a manifest's version
// (shown in the message) may be megabytes long.
TEST(PatchProgressTest, TextsAreCutTo4000Characters) {
  PatchProgress progress;
  const std::string ordinary = "Cliente actualizado · 2026.12.1";
  const std::string exact(4000, 'v');
  const std::string huge = "Cliente actualizado · " + std::string(1 << 20, '9');
  patchUIState in;
  in.Message = ordinary;
  in.CurrentFile = exact;
  in.LastError = huge;
  progress.setPatchState(in);
  patchUIState s = progress.snapshot();
  EXPECT_EQ(s.Message, ordinary);
  EXPECT_EQ(s.CurrentFile, exact);
  // 4,000 characters, the middle dot two bytes.
  EXPECT_EQ(s.LastError, huge.substr(0, 4001) + "…");
  progress.setPatchState(patchUIState{.Message = huge});
  EXPECT_EQ(progress.snapshot().Message, huge.substr(0, 4001) + "…");
}

}  // namespace
}  // namespace launcher
