#pragma once
// Path safety of the patcher: every manifest path comes from the server and
// names a file the launcher will create or overwrite. These functions decide
// whether such a path is acceptable, where it lands on disk, and whether it
// names something the patcher must never touch. None of them touches the disk.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/launcher_owned_files.h"

namespace common {

// The manifest path trimmed, cleaned by the Windows rules and checked: never
// empty, absolute, holding ":", NUL or another control character (C0, DEL,
// C1: no client file is named so, and they would reach terminals and logs),
// or leading out of the client folder. Returned with "\" separators.
// Errors: "ruta vacía", "ruta contiene NUL", "ruta con caracteres de control
// no permitida: %s" (the path escaped as EscapeControls does),
// "ruta absoluta no permitida: %s", "ruta con ':' no permitida: %s",
// "ruta fuera del cliente: %s" and "ruta con espacios en los extremos: %s" (a
// clean form starting or ending with a blank, "x /" say), quoting the trimmed
// path with "/".
Result<std::string> SafePatchRelativePath(std::string_view path);

// The absolute path of the manifest path's file inside the client folder
// root, in the form the file system will use (winpath::FullPathBelow), spelt
// for this platform. The root is a native path, made absolute by this
// platform's own rules (os::AbsolutePath); only the manifest path follows the
// Windows rules. Containment is checked again on that form: a path that the
// system's conversion leads out of the folder, or onto the folder itself,
// fails with "ruta fuera del cliente: %s" (quoting path as given); a device
// name fails with the error of winpath::Rel.
Result<std::string> PatchTargetPath(std::string_view root, std::string_view path);

// PatchTargetPath for a root already made absolute with os::AbsolutePath,
// also giving the target relative to the root as the file system names it.
struct PatchTarget {
  std::string path;      // as PatchTargetPath returns it
  std::string relative;  // Windows form, "\" separators
};
Result<PatchTarget> ResolvePatchTarget(std::string_view absolute_root, std::string_view path);

// True when the patcher must not write the manifest path: the launcher's own
// files (with the running platform's launcher executable), the game's
// settings file, the patcher's working files, the assets folder itself and
// everything in it, backup folders at the root, and every path that is not
// safe. Names are matched on the whole relative path, without regard to
// letter case, both as written and as the system's full-path conversion turns
// it (which drops trailing dots and spaces: "BrightfoldLauncher.exe." is the
// launcher itself on Windows). Every leading folder of the path is judged
// the same way, and also without the dots and blanks at its end, which
// Windows drops from a folder it creates: a folder at a protected name
// ("BrightfoldSignedState.json./x") would stand where the launcher writes
// its own file. The same rule holds on every platform.
bool IsProtectedPatchPath(std::string_view path);

// The protected-name test alone, for a relative path in lower case with "/"
// separators: the whole path and each leading folder, as written and
// without trailing dots and blanks. Linear in the path's length.
bool IsProtectedName(std::string_view lower_slash_path);

// The relative path, lower-cased with "/" separators, that the system's
// full-path conversion makes of a safe manifest path (worked out lexically,
// alike on every platform): the name the file system will use for it. Fails
// for an unsafe path and for one the conversion leads out of the client
// folder, onto it, or onto a device.
Result<std::string> FileSystemPatchName(std::string_view path);

// "manifest intenta actualizar archivo protegido: %s" for the manifest path.
Error ProtectedPatchPathError(std::string_view path);

// The running platform's launcher executable name (kLauncherExecutableName on
// Windows, kPosixLauncherExecutableName elsewhere).
std::string_view PlatformLauncherExecutableName();

}  // namespace common
