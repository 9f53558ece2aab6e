#pragma once
// Windows path rules, the same on every platform: the launcher judges paths
// that a server sends by the rules of the system the product runs on, and the
// Linux stand-in judges them identically.
//
// Both "\" and "/" separate elements; results use "\". Text is UTF-8; only
// ASCII bytes carry meaning.

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common::winpath {

// The leading volume: "C:" of "C:\x" and of "C:x", "\\host\share" of a UNC
// path, "\\.\X" and "\\?\X" of device paths; empty when there is none.
std::string_view VolumeName(std::string_view path);

// True for a path that does not depend on a current folder or drive:
// "C:\x", "\\host\share\x", "\\?\C:\x". "\x" (rooted, current drive) and
// "C:x" (drive-relative) are not absolute.
bool IsAbs(std::string_view path);

// The shortest equivalent path by lexical processing: separators become "\",
// runs of them collapse, "." elements go, each ".." removes the element
// before it (kept when nothing is left to remove, dropped at a root), no
// trailing separator, "." for an empty result. A leading element holding ":"
// gets ".\" in front, so cleaning never turns a relative path into a drive.
std::string Clean(std::string_view path);

// The elements joined with "\" and cleaned; empty elements are skipped. "C:"
// followed by "x" gives "C:x" (drive-relative), as the system reads it.
std::string Join(std::initializer_list<std::string_view> elements);

// A relative path that Join(base, result) turns into target, lexically
// (letter case ignored when matching elements). Fails when none exists:
// different volumes, or only one of the two rooted.
Result<std::string> Rel(std::string_view base, std::string_view target);

// The DOS device (CON, NUL, AUX, PRN, COM1-9, LPT1-9, CONIN$, CONOUT$) named by
// the last element of path, as the conversion below reads it: "con" of
// "C:\x\con.txt", "AUX" of "AUX .log" (the name ends at the first "." or ":",
// blanks before it dropped; letter case ignored), "CON" of "\\.\CON"; empty
// when it names none. A view into path.
std::string_view DosDeviceName(std::string_view path);

// One pass of the system's full-path conversion (GetFullPathNameW), done
// lexically with cwd as the current folder: the path is put on the current
// folder or drive, separators collapse, "." and ".." are resolved, one
// trailing dot of each inner element and all trailing dots and spaces of the
// last element are dropped, and a final element that is a DOS device name
// (CON, NUL, AUX, PRN, COM1-9, LPT1-9, CONIN$, CONOUT$, with any extension)
// becomes the device path "\\.\NAME". cwd may be a POSIX folder ("/home/x"),
// which counts as a rooted path without a drive. Fails for a blank path.
Result<std::string> FullPathName(std::string_view path, std::string_view cwd);

// The absolute path the file system will use for path: the conversion above
// repeated until it no longer changes the cleaned result (the system applies
// it again on every call, and a single pass is not always stable: "a..\b"
// gives "a.\b", then "a\b"), then cleaned. An empty path means ".". A path
// that still changes after 64 passes (an element of that many dots) fails.
// FullPath uses the system's own conversion and current folder on Windows and
// FullPathName with the process's current folder elsewhere; FullPathWith uses
// FullPathName with the given folder on every platform.
Result<std::string> FullPath(std::string_view path);
Result<std::string> FullPathWith(std::string_view path, std::string_view cwd);

// The path the file system will use for the relative path rel inside the
// absolute folder root (from os::AbsolutePath), spelt for this platform's
// file functions, and that path relative to root in the Windows form ("." or
// a path leading upwards when the conversion leaves root; a device fails with
// Rel's error). On Windows the joined path goes through FullPath. Elsewhere
// root is a native folder kept exactly as it is, and only rel's elements are
// converted, lexically.
struct PathBelow {
  std::string path;
  std::string relative;
};
Result<PathBelow> FullPathBelow(std::string_view root, std::string_view rel);

// One pass of the platform's conversion: GetFullPathNameW on Windows,
// FullPathName with the process's current folder elsewhere.
Result<std::string> SystemFullPathName(std::string_view path);

// A path produced by these rules spelt for this platform's file functions:
// unchanged on Windows; with "/" separators elsewhere.
std::string ToNative(std::string_view path);

}  // namespace common::winpath
