#pragma once
// Native path joining for the launcher's own files beside its executable.
// (The Windows path rules that judge server-sent paths live in winpath.h.)

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common::os {

// The platform's preferred separator: '\\' on Windows, '/' elsewhere.
char PathSeparator();

// True for a separator of this platform (Windows accepts both slashes).
bool IsPathSeparator(char c);

// dir and name joined with one separator.
std::string JoinPath(std::string_view dir, std::string_view name);

// path made absolute by this platform's own rules: the system's full-path
// conversion on Windows (winpath::FullPath); elsewhere the current folder in
// front of a relative path and ".", ".." and repeated "/" resolved lexically,
// every other character kept (a folder may be named "game." or "a\b" there).
Result<std::string> AbsolutePath(std::string_view path);

// The folder part of path without its trailing separator; "." when path has
// no folder part. The root keeps its separator ("/", "C:\\").
std::string DirName(std::string_view path);

}  // namespace common::os
