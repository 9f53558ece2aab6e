/*
 * Windows process helpers: finding the temp folder, starting a child with no console and no
 * inherited state except two handles, waiting on a process by id, and scheduling a file for
 * deletion at restart. StartProcess opens the null device once for reading and once for writing,
 * and an InheritOnly list hands just those two handles to the child as its standard streams. The
 * child's process and thread handles are closed before StartProcess returns, so callers keep only
 * the id, which WaitForProcess reopens.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "common/os/os_error.h"
#include "common/os/process.h"
#include "common/os/unique_handle_win32.h"
#include "common/os/win32_text.h"

namespace common::os {

std::string TempDirectory() {
  std::wstring buf(MAX_PATH + 1, L'\0');
  for (;;) {
    // On success n is the length without the terminator. When the buffer is too small, n is the
    // size needed including it, so n < size tells the two apart.
    DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    // On failure the current folder stands in.
    if (n == 0) return ".";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    // Grow and ask again, since the folder may change between calls.
    buf.resize(n + 1);
  }
  // Keep "C:\" whole; drop the separator after any deeper folder.
  while (buf.size() > 3 && (buf.back() == L'\\' || buf.back() == L'/')) buf.pop_back();
  return Narrow(buf);
}

int64_t CurrentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

namespace {

using Handle = KernelHandle;

// The handles are created inheritable so they can go in the child's handle list. Failure gives
// INVALID_HANDLE_VALUE, which Handle::valid rejects.
HANDLE OpenNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, /*lpSecurityDescriptor=*/nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
}

// A thread-attribute list that lets the child inherit only the given
// handles, whatever else this process holds open as inheritable.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This sizing call has no buffer and reports only the size needed, so its result is ignored.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialised_ = true;
    // The list refers to the array rather than copying it, so handles_ must live as long as buf_.
    ok_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), /*lpPreviousValue=*/nullptr,
                                    /*lpReturnSize=*/nullptr) != 0;
  }
  ~InheritOnly() {
    // Only a list that was initialised may be deleted.
    if (initialised_) DeleteProcThreadAttributeList(list());
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buf_;
  bool initialised_ = false;
  bool ok_ = false;
};

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

Result<int64_t> StartProcess(const ProcessStart& start) {
  // Win32 strings end at the first NUL, so an embedded NUL would silently shorten a name or
  // argument.
  bool nul = HasNul(start.program) || HasNul(start.working_dir);
  for (const auto& a : start.args) nul = nul || HasNul(a);
  if (nul) return Fail(Error("start " + start.program + ": text contains a NUL character"));

  std::wstring application = Widen(start.program);
  std::wstring command_line = Widen(WindowsCommandLine(start.program, start.args));
  std::wstring dir = Widen(start.working_dir);

  Handle null_in(OpenNullDevice(GENERIC_READ));
  Handle null_out(OpenNullDevice(GENERIC_WRITE));
  if (!null_in.valid() || !null_out.valid()) return Fail(LastError("open", "NUL"));
  // bInheritHandles must be TRUE below for a handle list to apply; the list then limits
  // inheritance to these two.
  InheritOnly inherit({null_in.get(), null_out.get()});
  if (!inherit.ok()) return Fail(LastError("start", start.program));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_in.get();
  si.StartupInfo.hStdOutput = null_out.get();
  si.StartupInfo.hStdError = null_out.get();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
  if (start.hidden_window) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    // A console program would otherwise open a console window.
    flags |= CREATE_NO_WINDOW;
  }
  si.lpAttributeList = inherit.list();

  PROCESS_INFORMATION pi{};
  // The application name is given explicitly so the command line's first
  // word is never searched for a program.
  if (!CreateProcessW(application.c_str(), command_line.data(), /*lpProcessAttributes=*/nullptr,
                      /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/TRUE, flags,
                      /*lpEnvironment=*/nullptr, dir.empty() ? nullptr : dir.c_str(),
                      &si.StartupInfo, &pi)) {
    return Fail(LastError("start", start.program));
  }
  // Wrapping closes both handles at return; the child keeps running.
  KernelHandle thread(pi.hThread);
  KernelHandle process(pi.hProcess);
  return static_cast<int64_t>(pi.dwProcessId);
}

WaitOutcome WaitForProcess(int64_t pid, std::chrono::milliseconds limit) {
  // Process ids are DWORDs, so anything outside 1..0xFFFFFFFF cannot name one.
  if (pid <= 0 || pid > 0xFFFFFFFFll) return WaitOutcome::kNotFound;
  Handle process(OpenProcess(SYNCHRONIZE, /*bInheritHandle=*/FALSE, static_cast<DWORD>(pid)));
  // OpenProcess also fails without SYNCHRONIZE access, which is reported as not found too.
  if (!process.valid()) return WaitOutcome::kNotFound;
  int64_t ms = limit.count();
  if (ms < 0) ms = 0;
  // INFINITE would wait for ever, so a huge limit is capped one below it. For example,
  // 5,000,000,000 ms waits 4,294,967,294 ms.
  if (ms >= INFINITE) ms = INFINITE - 1;
  DWORD r = WaitForSingleObject(process.get(), static_cast<DWORD>(ms));
  return r == WAIT_OBJECT_0 ? WaitOutcome::kExited : WaitOutcome::kTimedOut;
}

void DeleteAtRestart(std::string_view path) {
  // With no new name, the delay flag schedules deletion at the next restart; the result is
  // ignored.
  MoveFileExW(Widen(path).c_str(), /*lpNewFileName=*/nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Always succeeds without touching the file.
Status MakeExecutable(std::string_view) { return {}; }

}  // namespace common::os
