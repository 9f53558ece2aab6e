#include "common/patcher/paths.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/os/path.h"
#include "common/os/winpath.h"

namespace common {
namespace {

std::string Replace(std::string_view s, char from, char to) {
  std::string out(s);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

bool LeadsOutOrOnto(std::string_view rel) {
  return rel == "." || rel == ".." || rel.starts_with("..\\") || winpath::IsAbs(rel);
}

// Any absolute folder serves: only the relative result is used.
constexpr std::string_view kProbeRoot = "C:\\brightfold";

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, "\xc2\x80" to
// "\xc2\x9f" in UTF-8).
bool HasControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

std::string EscapedPath(std::string_view s) {
  size_t used = 0;
  return EscapeControls(s, std::string_view::npos, &used);
}

// Whether entry covers s, a relative path in lower case.
bool Covers(const LauncherOwnedFile& entry, std::string_view s) {
  const std::string_view name = entry.name;
  const bool longer = s.size() > name.size();
  switch (entry.kind) {
    case LauncherFileKind::kFile: return EqualFoldAscii(s, name);
    case LauncherFileKind::kFolder:
      return EqualFoldAscii(s, name) ||
             (longer && s[name.size()] == '/' && EqualFoldAscii(s.substr(0, name.size()), name));
    case LauncherFileKind::kPrefix:
      return s.size() >= name.size() && EqualFoldAscii(s.substr(0, name.size()), name);
    case LauncherFileKind::kSuffix:
      return s.size() >= name.size() && EqualFoldAscii(s.substr(s.size() - name.size()), name);
  }
  return false;
}

// The test of one whole relative path.
bool IsProtectedWhole(std::string_view s) {
  if (EqualFoldAscii(s, PlatformLauncherExecutableName())) return true;
  for (const LauncherOwnedFile& entry : kLauncherOwnedFiles) {
    if (Covers(entry, s)) return true;
  }
  return false;
}

// s without the dots and blanks at its end: the name Windows gives a file or
// folder it creates at s.
std::string_view WithoutTrailingDotsAndBlanks(std::string_view s) {
  size_t end = s.find_last_not_of(". ");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace

Result<std::string> SafePatchRelativePath(std::string_view path) {
  std::string slashed = Replace(path, '\\', '/');
  std::string_view s = TrimSpace(slashed);
  if (s.empty()) return Fail(Error("ruta vacía"));
  if (s.find('\0') != std::string_view::npos) return Fail(Error("ruta contiene NUL"));
  // Before the errors below, which quote the path.
  if (HasControlCharacter(s)) {
    return Fail(Errorf("ruta con caracteres de control no permitida: %s", EscapedPath(s)));
  }
  if (s.front() == '/') return Fail(Errorf("ruta absoluta no permitida: %s", s));
  if (s.find(':') != std::string_view::npos) {
    return Fail(Errorf("ruta con ':' no permitida: %s", s));
  }
  std::string c = Replace(winpath::Clean(s), '\\', '/');
  if (c == "." || c == ".." || c.starts_with("../")) {
    return Fail(Errorf("ruta fuera del cliente: %s", s));
  }
  // Cleaning can bring blanks to the ends ("x /" gives "x ", "./ x" gives
  // " x"), which every later reading of the path trims away: the name checked
  // here would not be the name used.
  if (TrimSpace(c).size() != c.size()) {
    return Fail(Errorf("ruta con espacios en los extremos: %s", s));
  }
  return Replace(c, '/', '\\');
}

Result<PatchTarget> ResolvePatchTarget(std::string_view absolute_root, std::string_view path) {
  auto rel = SafePatchRelativePath(path);
  if (!rel) return Fail(rel.error());
  auto below = winpath::FullPathBelow(absolute_root, *rel);
  if (!below) return Fail(below.error());
  // "." as well: a name such as "..." or ". ." turns into the folder itself,
  // which a download must never replace.
  if (LeadsOutOrOnto(below->relative)) return Fail(Errorf("ruta fuera del cliente: %s", path));
  return PatchTarget{std::move(below->path), std::move(below->relative)};
}

Result<std::string> PatchTargetPath(std::string_view root, std::string_view path) {
  auto rel = SafePatchRelativePath(path);
  if (!rel) return Fail(rel.error());
  auto absolute_root = os::AbsolutePath(root);
  if (!absolute_root) return Fail(absolute_root.error());
  auto target = ResolvePatchTarget(*absolute_root, path);
  if (!target) return Fail(target.error());
  return std::move(target->path);
}

bool IsProtectedName(std::string_view s) {
  // Each leading folder, then the whole path; each both as written and as
  // the name a folder or file created there gets.
  for (size_t cut = s.find('/'); ; cut = s.find('/', cut + 1)) {
    const std::string_view prefix = s.substr(0, cut);
    if (IsProtectedWhole(prefix) || IsProtectedWhole(WithoutTrailingDotsAndBlanks(prefix))) {
      return true;
    }
    if (cut == std::string_view::npos) return false;
  }
}

Result<std::string> FileSystemPatchName(std::string_view path) {
  auto rel = SafePatchRelativePath(path);
  if (!rel) return Fail(rel.error());
  auto full = winpath::FullPathWith(winpath::Join({kProbeRoot, *rel}), kProbeRoot);
  if (!full) return Fail(full.error());
  auto inside = winpath::Rel(kProbeRoot, *full);
  if (!inside) return Fail(inside.error());
  if (LeadsOutOrOnto(*inside)) return Fail(Errorf("ruta fuera del cliente: %s", path));
  return UnicodeLower(Replace(*inside, '\\', '/'));
}

bool IsProtectedPatchPath(std::string_view path) {
  auto rel = SafePatchRelativePath(path);
  if (!rel) return true;
  if (IsProtectedName(UnicodeLower(Replace(*rel, '\\', '/')))) return true;
  // The name the file system will use, worked out lexically so that every
  // platform judges alike.
  auto name = FileSystemPatchName(*rel);
  return !name || IsProtectedName(*name);
}

Error ProtectedPatchPathError(std::string_view path) {
  return Errorf("manifest intenta actualizar archivo protegido: %s", path);
}

}  // namespace common
