#pragma once
// One move-only owner for the system's handles: kernel objects (processes,
// files), WinHTTP handles and GDI objects. Included only by Windows files.

#include <windows.h>

#include <utility>

namespace common::os {

template <typename H, BOOL(WINAPI* Close)(H)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H h) : h_(h) {}
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  H get() const { return h_; }
  // Kernel calls report failure as null or as INVALID_HANDLE_VALUE.
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }

  void reset(H h = nullptr) {
    if (valid()) Close(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

using KernelHandle = UniqueHandle<HANDLE, &CloseHandle>;

}  // namespace common::os
