/*
 * Runs a program on Windows with inheritable handles to NUL and to two capture files in a fresh
 * TempDir. WindowsCommandLine builds the child's command line. Once the child ends, both files are
 * read back. Program names gain .exe before they are joined to the test executable's folder.
 */
#include <windows.h>

#include "common/config/config.h"
#include "common/os/path.h"
#include "common/os/process.h"
#include "common/os/win32_text.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace testing_support {
namespace {

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  // An inherit flag of TRUE lets CreateProcessW hand this handle to the child, because it is
  // called with bInheritHandles set.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(common::os::Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir capture;
  std::string out_path = capture.File("out"), err_path = capture.File("err");
  RunResult result;
  HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = InheritableFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  std::wstring cmd = common::os::Widen(common::os::WindowsCommandLine(program, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(common::os::Widen(program).c_str(), cmd.data(), nullptr, nullptr,
                           /*bInheritHandles=*/TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // The parent closes its copies whether or not CreateProcessW succeeded; the child holds its own
  // inherited copies, and the files are read only after it ends.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!ok) {
    result.err = "CreateProcess failed: " + program;
    return result;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // The exit code is passed through as is, with no mapping of the kind the POSIX runner does for
  // signals.
  result.exit_code = static_cast<int>(code);
  result.out = ReadAll(out_path);
  result.err = ReadAll(err_path);
  return result;
}

std::string ExecutableFileName(const std::string& base) { return base + ".exe"; }

std::string SiblingProgram(const std::string& name) {
  return common::os::JoinPath(common::ExecutableDir(), ExecutableFileName(name));
}

std::string LauncherProgram() { return SiblingProgram("BrightfoldLauncher"); }

std::string NextLauncherProgram() { return SiblingProgram("BrightfoldLauncherNext"); }

}  // namespace testing_support
