/*
 * Checks that SavePatchWorkPlaces writes its path list as a one-line JSON object, dropping later
 * duplicates but keeping first-seen order. It also checks that LoadPatchWorkPlaces reads that form
 * back with paths normalised, and that any other content gives std::nullopt rather than a partial
 * list.
 */
#include "common/patcher/leftover_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

TEST(PatchWorkPlacesTest, StoredFormReadsBackAndOtherFormsAreNoRecord) {
  TempDir dir;
  ASSERT_TRUE(SavePatchWorkPlaces(dir.path(), {"Data/b.pak", "a.dat", "Data/b.pak"}, std::nullopt));
  EXPECT_EQ(testing_support::ReadAll(dir.File(kPatchLeftoversFileName)),
            "{\"paths\":[\"Data/b.pak\",\"a.dat\"]}\n");
  EXPECT_EQ(LoadPatchWorkPlaces(dir.path()), (std::vector<std::string>{"Data/b.pak", "a.dat"}));

  // Backslashes and a leading "./" are accepted on load and come back in the normalised form.
  dir.Write(std::string(kPatchLeftoversFileName), R"({"paths":["Data\\b.pak","./a.dat"]})");
  EXPECT_EQ(LoadPatchWorkPlaces(dir.path()), (std::vector<std::string>{"Data/b.pak", "a.dat"}))
      << "the paths as validated";

  // Each text fails differently: empty, wrong top-level form, missing or non-array paths, a
  // non-string element, a path leaving the folder, or a cut-off object.
  for (const char* text : {"", "[1]", "null", "{}", R"({"paths":null})", R"({"paths":"a.dat"})",
                           R"({"paths":["a.dat",7]})", R"({"paths":["a.dat",null]})",
                           R"({"paths":["../a.dat"]})", R"({"paths":["a.dat"])"}) {
    SCOPED_TRACE(text);
    dir.Write(std::string(kPatchLeftoversFileName), text);
    EXPECT_EQ(LoadPatchWorkPlaces(dir.path()), std::nullopt);
  }
}

}  // namespace
}  // namespace common
