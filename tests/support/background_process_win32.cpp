/*
 * Starts the program with CreateProcessW, without a console window. Its standard output and error
 * share one inheritable file handle, and it gets no standard input. Running polls the process
 * handle with a zero timeout. The destructor terminates the process, waits up to ten seconds for
 * it, then closes the handle.
 */
#include <windows.h>

#include "common/os/process.h"
#include "common/os/win32_text.h"
#include "support/background_process.h"

namespace testing_support {

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& output_path) {
  // An inheritable handle, together with bInheritHandles TRUE below, lets the child receive the
  // output file as its standard streams.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileW(common::os::Widen(output_path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  std::wstring cmd = common::os::Widen(common::os::WindowsCommandLine(program, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  started_ = CreateProcessW(common::os::Widen(program).c_str(), cmd.data(), nullptr, nullptr,
                            /*bInheritHandles=*/TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                            &pi) != 0;
  // The child holds its own inherited copy, so closing the parent's copy does not stop the child's
  // writes.
  CloseHandle(out);
  if (started_) {
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
  }
}

bool BackgroundProcess::Running() {
  return started_ && WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT;
}

BackgroundProcess::~BackgroundProcess() {
  if (!started_) return;
  TerminateProcess(static_cast<HANDLE>(process_), 1);
  WaitForSingleObject(static_cast<HANDLE>(process_), 10000);
  CloseHandle(static_cast<HANDLE>(process_));
}

}  // namespace testing_support
