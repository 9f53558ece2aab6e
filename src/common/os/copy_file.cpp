/*
 * Streams source into target in 64 KiB reads, then marks target executable; a failure after target
 * was created closes and removes it.
 */
#include "common/os/copy_file.h"

#include "common/os/file.h"
#include "common/os/process.h"

namespace common::os {
namespace {

Status CopyInto(File& in, File& out) {
  char buf[64 * 1024];
  for (;;) {
    auto n = in.Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    // Closing target is part of the copy: a failed close fails the copy.
    if (*n == 0) return out.Close();
    if (auto st = out.Write(std::string_view(buf, *n)); !st) return st;
  }
}

}  // namespace

Status CopyFileExact(std::string_view source, std::string_view target) {
  auto in = File::OpenRead(source);
  if (!in) return Fail(in.error());
  auto out = File::Create(target);
  if (!out) return Fail(out.error());
  Status st = CopyInto(*in, *out);
  if (st) st = MakeExecutable(target);
  if (!st) {
    (void)out->Close();
    (void)Remove(target);
  }
  return st;
}

}  // namespace common::os
