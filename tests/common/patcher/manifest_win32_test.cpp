// The paths that validation takes for one file do name one file on a real
// Windows file system (and under Wine).

#include <gtest/gtest.h>

#include "common/os/file.h"
#include "common/patcher/manifest.h"
#include "support/temp_dir.h"

namespace common {
namespace {

TEST(ValidatePatchManifestWin32Test, PathsValidationTakesForOneFileAreOneFileOnDisk) {
  const struct {
    const char* written;
    const char* other;
  } cases[] = {
      {"a.dat", "a.dat."},
      {"b.dat", "B.DAT . ."},
      {"Data\\c.dat", "Data.\\c.dat"},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    dir.Write(c.written, c.written);
    EXPECT_EQ(testing_support::ReadAll(dir.File(c.other)), c.written) << c.other;
    PatchManifest m{1, "1", "", {{c.written, 1, std::string(64, 'a')}, {c.other, 1, std::string(64, 'a')}}};
    auto st = ValidatePatchManifest(m);
    ASSERT_FALSE(st) << c.other;
    EXPECT_TRUE(st.error().message().starts_with("archivo duplicado en manifest: "));
  }
}

}  // namespace
}  // namespace common
