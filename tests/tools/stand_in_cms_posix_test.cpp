// brightfold-cms serving files whose names are Windows devices, which only
// other systems can hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <httplib.h>

#include "support/stand_in_cms.h"

namespace {

using testing_support::StandInCms;

// Refused even where they are plain files, so the server answers as its
// Windows build does, and a site that works here works there.
TEST(StandInCmsPosixTest, DeviceNamedFilesAreRefusedAsOnWindows) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  struct Case {
    const char* file;  // in the site folder
    const char* path;  // its address
  };
  const Case cases[] = {
      {"pages/aux.html", "/pages/aux.html"},       {"pages/COM1.txt", "/pages/COM1.txt"},
      {"pages/nul .html", "/pages/nul%20.html"},   {"pages/Con", "/pages/Con"},
      {"pages/lpt0.dat", "/pages/lpt0.dat"},       {"pages/CONOUT$", "/pages/CONOUT$"},
      {"client/Data/prn.pak", "/patch/files/Data/prn.pak"},
  };
  httplib::Client client("127.0.0.1", cms.port());
  for (const Case& c : cases) {
    std::ofstream(std::filesystem::u8path(cms.site() + "/" + c.file), std::ios::binary) << "x";
    auto res = client.Get(c.path);
    EXPECT_EQ(res ? res->status : -1, 404) << c.path;
  }
}

}  // namespace
