#include "common/os/file.h"

#include <atomic>
#include <string>

#include "common/base/format.h"
#include "common/base/launcher_owned_files.h"
#include "common/os/file_info.h"

namespace common::os {

File::File(File&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), append_(other.append_) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    append_ = other.append_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { (void)Close(); }

namespace {

Result<std::string> ReadAll(Result<File> f) {
  if (!f) return Fail(f.error());
  std::string out;
  if (auto size = f->Size(); size && *size < (uint64_t{1} << 31)) {
    out.reserve(static_cast<size_t>(*size));
  }
  char buf[64 * 1024];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace

Result<std::string> ReadFile(std::string_view path) { return ReadAll(File::OpenRead(path)); }

Result<std::string> ReadRegularFile(std::string_view path) {
  return ReadAll(File::OpenReadRegular(path));
}

Error NotRegularFileError(std::string_view verb, std::string_view path) {
  return Error(Sprintf("no se puede %s %s: no es un archivo normal", verb, path));
}

Result<bool> RemoveFolderInTheWay(std::string_view path) {
  auto entry = StatEntry(path);
  if (!entry || entry->kind != EntryInfo::Kind::kDir) return false;
  if (!RemovePath(path)) {
    return Fail(Error(Sprintf(
        "hay una carpeta en %s, donde el launcher guarda un archivo propio; bórrala o cámbiale "
        "el nombre",
        path)));
  }
  return true;
}

Status WriteFileAtomic(std::string_view path, std::string_view data) {
  // The rename would put a plain file in place of a device or a FIFO (of
  // /dev/null itself, run as root) or of a link, and cannot replace a folder.
  // Looked at, not locked: this stops a wrong path, not a program racing to
  // put something there.
  if (auto entry = StatEntry(path); entry && entry->kind != EntryInfo::Kind::kFile) {
    return Fail(NotRegularFileError("escribir", path));
  }
  // A name no other writer of the same path uses at the same time.
  static std::atomic<unsigned> counter{0};
  // Ending in the patch's working suffix, a name no manifest may target.
  std::string tmp = Sprintf("%s.%d%s", path, counter.fetch_add(1), kPatchTempSuffix);
  auto f = File::Create(tmp);
  if (!f) return Fail(f.error());
  Status st = f->Write(data);
  if (st && Exists(path)) st = CopyPermissions(path, tmp);
  if (st) st = f->Sync();
  if (st) st = f->Close();
  if (st) st = Rename(tmp, path);
  if (!st) {
    (void)f->Close();
    (void)Remove(tmp);
  }
  return st;
}

}  // namespace common::os
