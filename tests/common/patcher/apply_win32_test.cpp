// Files held open by another program, which on Windows block what POSIX
// allows. Wine enforces the same sharing rules: a handle opened without
// FILE_SHARE_DELETE makes MoveFileExW fail with a sharing violation there too,
// so these tests check the Windows behaviour under Wine as well.

#include <windows.h>

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/os/win32_text.h"
#include "common/patcher/apply.h"
#include "common/patcher/download.h"
#include "common/patcher/verify.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// An open handle with the given sharing, closed at the end of the scope.
class Held {
 public:
  Held(const std::string& path, DWORD share)
      : h_(CreateFileW(os::Widen(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Held() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

TEST(ApplyPatchFileWin32Test, TargetHeldWithoutDeleteSharingStaysInPlace) {
  TempDir dir;
  std::string target = dir.Write("Game.exe", "old");
  std::string tmp = dir.Write("Game.exe.brightfold.tmp", "new");
  Held held(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(held.ok());
  auto st = ApplyPatchFile(target, tmp);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("no se pudo preparar reemplazo: rename "))
      << st.error().message();
  ASSERT_NE(st.error().cause(), nullptr);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(ReadAll(tmp), "new");
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
}

TEST(ApplyPatchFileWin32Test, DownloadHeldWithoutDeleteSharingRestoresTheOldFile) {
  TempDir dir;
  std::string target = dir.Write("Item.dat", "old");
  std::string tmp = dir.Write("Item.dat.brightfold.tmp", "new");
  Held held(tmp, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(held.ok());
  auto st = ApplyPatchFile(target, tmp);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("no se pudo aplicar archivo: rename "))
      << st.error().message();
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
}

TEST(PatchFilesNeededWin32Test, FileHeldWithoutSharingFailsWithTheSystemError) {
  TempDir dir;
  std::string path = dir.Write("Data/Item.dat", "content");
  PatchManifest m{1, "1", "", {{"Data/Item.dat", 7, Sha256Hex("content")}}};
  Held held(path, /*dwShareMode=*/0);
  ASSERT_TRUE(held.ok());
  auto needed = PatchFilesNeeded(dir.path(), nullptr, m);
  ASSERT_FALSE(needed);
  EXPECT_TRUE(needed.error().message().starts_with("open ")) << needed.error().message();
}

}  // namespace
}  // namespace common
