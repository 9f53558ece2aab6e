// What a manifest path names on a real Windows file system (and under Wine):
// short 8.3 aliases of long names, and links or junctions in the client folder.

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/os/win32_text.h"
#include "common/patcher/verify.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

// The short (8.3) form of the last element of path, or "" when the volume
// keeps none.
std::string ShortName(const std::string& path) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetShortPathNameW(os::Widen(path).c_str(), buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  std::string s = os::Narrow(std::wstring_view(buf, n));
  s = s.substr(s.find_last_of('\\') + 1);
  return s == path.substr(path.find_last_of('\\') + 1) ? "" : s;
}

TEST(PatchFilesNeededWin32Test, ShortNamesAreJudgedByTheirLongNames) {
  TempDir dir;
  for (const char* name : {"BrightfoldLauncher.exe", "BrightfoldLauncher.json",
                           "BrightfoldLauncher_ui.log", "LauncherOption.if",
                           "BrightfoldLauncherAssets\\bg.png", "LongFolderName\\Item.dat"}) {
    dir.Write(name, "x");
  }
  const struct {
    std::string path;
    std::string error;  // "" when the short name does not exist here
  } cases[] = {
      {ShortName(dir.File("BrightfoldLauncher.exe")), "manifest intenta actualizar archivo protegido: "},
      {ShortName(dir.File("BrightfoldLauncher.json")), "manifest intenta actualizar archivo protegido: "},
      {ShortName(dir.File("BrightfoldLauncher_ui.log")), "manifest intenta actualizar archivo protegido: "},
      {ShortName(dir.File("LauncherOption.if")), "manifest intenta actualizar archivo protegido: "},
      {ShortName(dir.File("BrightfoldLauncherAssets")) + "/bg.png",
       "manifest intenta actualizar archivo protegido: "},
      {ShortName(dir.File("LongFolderName")) + "/Item.dat", "ruta con nombre corto no permitida: "},
      {ShortName(dir.File("LongFolderName")) + "/New.dat", "ruta con nombre corto no permitida: "},
  };
  int tried = 0;
  for (const auto& c : cases) {
    if (c.path.empty() || c.path.starts_with("/")) continue;
    ++tried;
    PatchManifest m{1, "1", "", {{c.path, 1, Sha256Hex("y")}}};
    auto needed = PatchFilesNeeded(dir.path(), nullptr, m);
    ASSERT_FALSE(needed) << c.path;
    EXPECT_EQ(needed.error().message(), c.error + c.path);
  }
  if (tried == 0) GTEST_SKIP() << "the volume keeps no short names";
  // The long names in another letter case are the same names.
  PatchManifest same{1, "1", "", {{"longfoldername/ITEM.DAT", 1, Sha256Hex("x")}}};
  auto needed = PatchFilesNeeded(dir.path(), nullptr, same);
  ASSERT_TRUE(needed) << needed.error().message();
  EXPECT_TRUE(needed->empty());
  EXPECT_EQ(testing_support::ReadAll(dir.File("BrightfoldLauncher.exe")), "x");
}

// A junction at link leading to target: what Windows lets any user make.
bool MakeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryW(os::Widen(link).c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(os::Widen(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + os::Widen(target);
  const WORD bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  struct MountPoint {
    DWORD tag;
    WORD data_length, reserved;
    WORD substitute_offset, substitute_length, print_offset, print_length;
    wchar_t names[1];
  };
  std::string buffer(sizeof(MountPoint) + bytes + 2 * sizeof(wchar_t), '\0');
  auto* mp = reinterpret_cast<MountPoint*>(buffer.data());
  mp->tag = IO_REPARSE_TAG_MOUNT_POINT;
  mp->substitute_length = bytes;
  mp->print_offset = static_cast<WORD>(bytes + sizeof(wchar_t));
  std::memcpy(mp->names, substitute.data(), bytes);
  mp->data_length = static_cast<WORD>(4 * sizeof(WORD) + bytes + 2 * sizeof(wchar_t));
  DWORD out = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                            static_cast<DWORD>(8 + mp->data_length), nullptr, 0, &out, nullptr);
  CloseHandle(h);
  if (!ok) RemoveDirectoryW(os::Widen(link).c_str());
  return ok;
}

// Wine has no junctions, but shows a Unix symbolic link to a folder as a
// reparse point: make one with the host's ln.
bool MakeWineFolderLink(const std::string& link, const std::string& target) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return false;
  char* unix_target = to_unix(os::Widen(target).c_str());
  char* unix_link = to_unix(os::Widen(link).c_str());
  if (unix_target == nullptr || unix_link == nullptr) return false;
  // Wine hands the words to ln as they are: no quotes (temporary paths hold
  // no blanks).
  std::wstring command = L"ln -s " + os::Widen(unix_target) + L" " + os::Widen(unix_link);
  HeapFree(GetProcessHeap(), 0, unix_target);
  HeapFree(GetProcessHeap(), 0, unix_link);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // A Unix process cannot be waited for through its handle: wait for the link.
  for (int i = 0; i < 100; ++i) {
    if (GetFileAttributesW(os::Widen(link).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

TEST(PatchFilesNeededWin32Test, NeverReachesThroughAFolderLink) {
  TempDir dir;
  dir.Write("outside\\kept.txt", "outside the client");
  dir.Write("client\\Game.exe", "game");
  const std::string link = dir.File("client\\Data");
  if (!MakeJunction(link, dir.File("outside")) && !MakeWineFolderLink(link, dir.File("outside"))) {
    GTEST_SKIP() << "no folder links here";
  }
  for (const char* path : {"Data/evil.dll", "data/kept.txt"}) {
    PatchManifest m{1, "1", "", {{"Game.exe", 4, Sha256Hex("game")}, {path, 1, Sha256Hex("y")}}};
    auto needed = PatchFilesNeeded(dir.File("client"), nullptr, m);
    ASSERT_FALSE(needed) << path;
    EXPECT_EQ(needed.error().message(),
              std::string("ruta a través de un enlace no permitida: ") + path);
  }
  RemoveDirectoryW(os::Widen(link).c_str());
  DeleteFileW(os::Widen(link).c_str());
}

}  // namespace
}  // namespace common
