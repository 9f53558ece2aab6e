#pragma once
// What already exists on disk along a patch target, judged before anything
// there is read or written. The path rules judge text; this judges what the
// text names on the real file system.

#include <string>
#include <string_view>
#include <unordered_map>

#include "common/base/error.h"
#include "common/patcher/paths.h"

namespace common {

// Walks the existing elements of targets below one client folder (made
// absolute with os::AbsolutePath), remembering the folders already passed.
class PatchTargetDiskCheck {
 public:
  explicit PatchTargetDiskCheck(std::string absolute_root) : root_(std::move(absolute_root)) {}

  // Checks target (ResolvePatchTarget's, for the manifest path path). Fails
  //  - "manifest intenta actualizar archivo protegido: %s" when the names the
  //    folders list for the existing elements (long names, never short
  //    aliases) make a protected path;
  //  - "ruta a través de un enlace no permitida: %s" when an existing element
  //    is a symbolic link, junction or other link, so that nothing is read,
  //    written or created through one;
  //  - "archivo especial no permitido: %s" when the target is a FIFO, device
  //    or socket, whose reading would block or never end;
  //  - "ruta con nombre corto no permitida: %s" when an existing element is
  //    written as a short (8.3) alias of its long name;
  //  - with the system's error when an element cannot be examined.
  // Elements from the first missing one on, and below a file standing where
  // a folder belongs, are left to the caller's own look at the target.
  Status Check(const PatchTarget& target, std::string_view path);

 private:
  struct Folder {
    std::string on_disk;  // relative, "/" separators, the names as listed
    bool alias = false;   // an element of it was written as a short alias
  };
  std::string root_;
  std::unordered_map<std::string, Folder> folders_;  // by relative path as written
};

}  // namespace common
