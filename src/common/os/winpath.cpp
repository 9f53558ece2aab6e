#include "common/os/winpath.h"

#include <algorithm>
#include <functional>

#include "common/base/format.h"
#include "common/base/text.h"

namespace common::winpath {
namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// prefix matches the start of s (slashes match either slash, letters without
// regard to case), and s ends there or continues with a slash.
bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (IsSlash(prefix[i])) {
      if (!IsSlash(s[i])) return false;
    } else if (Upper(prefix[i]) != Upper(s[i])) {
      return false;
    }
  }
  return s.size() == prefix.size() || IsSlash(s[prefix.size()]);
}

// Length of "\\host\share" counted from the start, the host starting at from.
size_t UncLen(std::string_view path, size_t from) {
  int count = 0;
  for (size_t i = from; i < path.size(); ++i) {
    if (IsSlash(path[i]) && ++count == 2) return i;
  }
  return path.size();
}

size_t VolumeNameLen(std::string_view path) {
  // "\:" is the element ":" below the root, not a drive.
  if (path.size() >= 2 && path[1] == ':' && !IsSlash(path[0])) return 2;
  if (path.empty() || !IsSlash(path[0])) return 0;
  if (HasPrefixFold(path, "\\\\.\\UNC")) return UncLen(path, 8);
  if (HasPrefixFold(path, "\\\\.") || HasPrefixFold(path, "\\\\?") ||
      HasPrefixFold(path, "\\??")) {
    // The element after the device prefix belongs to the volume, so that
    // cleaning "\\?\C:\" keeps its separator.
    if (path.size() == 3) return 3;
    std::string_view rest = path.substr(4);
    auto slash = std::find_if(rest.begin(), rest.end(), IsSlash);
    if (slash == rest.end()) return path.size();
    return 4 + static_cast<size_t>(slash - rest.begin());
  }
  if (path.size() >= 2 && IsSlash(path[1])) return UncLen(path, 2);
  return 0;
}

std::string FromSlash(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a == b || UnicodeLower(a) == UnicodeLower(b);
}

}  // namespace

std::string_view VolumeName(std::string_view path) { return path.substr(0, VolumeNameLen(path)); }

bool IsAbs(std::string_view path) {
  size_t l = VolumeNameLen(path);
  if (l == 0) return false;
  if (IsSlash(path[0]) && IsSlash(path[1])) return true;
  return l < path.size() && IsSlash(path[l]);
}

std::string Clean(std::string_view original) {
  const size_t vol_len = VolumeNameLen(original);
  std::string_view path = original.substr(vol_len);
  if (path.empty()) {
    // A device or share prefix alone ("\\host\share", "\??\C:") stays as it
    // is; only a drive gains the current folder ("C:" gives "C:.").
    if (vol_len > 1 && IsSlash(original[0]) && original[1] != ':') return FromSlash(original);
    return std::string(original) + ".";
  }
  const bool rooted = IsSlash(path[0]);
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += '\\';
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSlash(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || IsSlash(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || IsSlash(path[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        out.pop_back();
        while (out.size() > dotdot && out.back() != '\\') out.pop_back();
        if (out.size() > dotdot && out.back() == '\\') out.pop_back();
      } else if (!rooted) {
        if (!out.empty()) out += '\\';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '\\';
      for (; r < n && !IsSlash(path[r]); ++r) out += path[r];
    }
  }
  if (out.empty()) out = ".";
  if (vol_len == 0) {
    // "a/../c:" must not become the drive "c:", nor "\a\..\??\c:\x" the
    // device path "\??\c:\x".
    size_t first_sep = out.find('\\');
    if (out.substr(0, first_sep).find(':') != std::string::npos) {
      out.insert(0, ".\\");
    } else if (out.size() >= 3 && out[0] == '\\' && out[1] == '?' && out[2] == '?') {
      out.insert(0, "\\.");
    }
  }
  return FromSlash(original.substr(0, vol_len)) + out;
}

std::string Join(std::initializer_list<std::string_view> elements) {
  std::string b;
  char last = 0;
  for (std::string_view e : elements) {
    if (b.empty()) {
      // The first non-empty element is taken as it is.
    } else if (IsSlash(last)) {
      // No run of leading separators may turn the result into a UNC path.
      while (!e.empty() && IsSlash(e.front())) e.remove_prefix(1);
      if (b.size() == 1 && e.starts_with("??") && (e.size() == 2 || IsSlash(e[2]))) b += ".\\";
    } else if (b.size() == 2 && VolumeName(b) == b) {
      // "C:" + "x" stays drive-relative: "C:x". Only a drive alone: "a\b:"
      // is an element whose name ends in ":".
    } else {
      b += '\\';
      last = '\\';
    }
    if (!e.empty()) {
      b += e;
      last = e.back();
    }
  }
  if (b.empty()) return "";
  return Clean(b);
}

Result<std::string> Rel(std::string_view basepath, std::string_view targpath) {
  auto cannot = [&] {
    return Fail(Error(Sprintf("Rel: can't make %s relative to %s", targpath, basepath)));
  };
  std::string_view base_vol = VolumeName(basepath);
  std::string_view targ_vol = VolumeName(targpath);
  std::string base_clean = Clean(basepath);
  std::string targ_clean = Clean(targpath);
  if (SameWord(targ_clean, base_clean)) return std::string(".");
  std::string_view base = std::string_view(base_clean).substr(base_vol.size());
  std::string_view targ = std::string_view(targ_clean).substr(targ_vol.size());
  if (base == ".") {
    base = "";
  } else if (base.starts_with(".\\")) {
    // Clean's guard in front of a first element holding ":" ("a:b" gives
    // ".\a:b") is no element to go up past.
    base.remove_prefix(2);
  } else if (base.empty() && base_vol.size() > 2) {
    // The base "\\host\share" is the root of that share.
    base = "\\";
  }
  const bool base_slashed = !base.empty() && base[0] == '\\';
  const bool targ_slashed = !targ.empty() && targ[0] == '\\';
  if (base_slashed != targ_slashed || !SameWord(base_vol, targ_vol)) return cannot();

  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '\\') ++bi;
    while (ti < tl && targ[ti] != '\\') ++ti;
    if (!SameWord(targ.substr(t0, ti - t0), base.substr(b0, bi - b0))) break;
    // Both ended alike: the same folder, though spelt differently ("\\h\s"
    // and "\\h\s\"), which the comparison of the clean paths above missed.
    if (bi >= bl && ti >= tl) return std::string(".");
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (base.substr(b0, bi - b0) == "..") return cannot();
  if (b0 != bl) {
    // Elements of the base are left: go up past each of them first.
    std::string out = "..";
    for (size_t i = b0; i < bl; ++i) {
      if (base[i] == '\\') out += "\\..";
    }
    if (t0 != tl) {
      out += '\\';
      out += targ.substr(t0);
    }
    return out;
  }
  return std::string(targ.substr(t0));
}

namespace {

enum class DosPathType {
  kUnc,            // \\host\share
  kDevice,         // \\.\x, \\?\x
  kAbsoluteDrive,  // C:\x
  kRelativeDrive,  // C:x
  kRooted,         // \x
  kRelative,       // x
  kUncDot,         // \\.
};

char At(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

DosPathType TypeOf(std::string_view p) {
  if (IsSlash(At(p, 0))) {
    if (!IsSlash(At(p, 1))) return DosPathType::kRooted;
    if (At(p, 2) != '.' && At(p, 2) != '?') return DosPathType::kUnc;
    if (IsSlash(At(p, 3))) return DosPathType::kDevice;
    if (At(p, 3) != '\0') return DosPathType::kUnc;
    return DosPathType::kUncDot;
  }
  if (p.empty() || At(p, 1) != ':') return DosPathType::kRelative;
  if (IsSlash(At(p, 2))) return DosPathType::kAbsoluteDrive;
  return DosPathType::kRelativeDrive;
}

// Offset just past "\\host\share\" (and the separators after it).
size_t SkipUncPrefix(std::string_view s) {
  size_t p = 2;
  while (p < s.size() && !IsSlash(s[p])) ++p;
  while (p < s.size() && IsSlash(s[p])) ++p;
  while (p < s.size() && !IsSlash(s[p])) ++p;
  while (p < s.size() && IsSlash(s[p])) ++p;
  return p;
}

}  // namespace

std::string_view DosDeviceName(std::string_view path) {
  size_t start = 0;
  switch (TypeOf(path)) {
    case DosPathType::kUnc:
      return {};
    case DosPathType::kDevice:
      return EqualFoldAscii(path, "\\\\.\\CON") ? path.substr(4) : std::string_view();
    case DosPathType::kAbsoluteDrive:
    case DosPathType::kRelativeDrive:
      start = 2;
      break;
    default:
      break;
  }
  for (size_t i = start; i < path.size(); ++i) {
    if (IsSlash(path[i])) start = i + 1;
  }
  size_t end = start;
  while (end < path.size() && path[end] != '.' && path[end] != ':') ++end;
  while (end > start && path[end - 1] == ' ') --end;
  std::string_view name = path.substr(start, end - start);
  switch (name.size()) {
    case 3:
      for (std::string_view d : {"AUX", "CON", "NUL", "PRN"}) {
        if (EqualFoldAscii(name, d)) return name;
      }
      return {};
    case 4:
      if ((EqualFoldAscii(name.substr(0, 3), "COM") || EqualFoldAscii(name.substr(0, 3), "LPT")) &&
          name[3] >= '1' && name[3] <= '9') {
        return name;
      }
      return {};
    case 6:
      return EqualFoldAscii(name, "CONIN$") ? name : std::string_view();
    case 7:
      return EqualFoldAscii(name, "CONOUT$") ? name : std::string_view();
    default:
      return {};
  }
}

namespace {

// Resolves separators, "." and ".." after mark (the root, which ".." never
// leaves), and drops the dots and spaces the system drops.
void CollapsePath(std::string& s, size_t mark) {
  std::replace(s.begin(), s.end(), '/', '\\');
  size_t w = std::max<size_t>(1, mark);
  if (w < s.size()) {
    for (size_t r = w; r < s.size(); ++r) {
      if (s[r] != '\\' || s[w - 1] != '\\') s[w++] = s[r];
    }
    s.resize(w);
  }
  size_t p = mark;
  while (p < s.size()) {
    if (s[p] == '.') {
      const char c1 = At(s, p + 1);
      if (c1 == '\\') {  // ".\"
        s.erase(p, 2);
        continue;
      }
      if (c1 == '\0') {  // final "."
        if (p > mark) --p;
        s.resize(p);
        continue;
      }
      if (c1 == '.') {
        const char c2 = At(s, p + 2);
        if (c2 == '\\') {  // "..\"
          const size_t next = p + 3;
          if (p > mark) {
            --p;
            while (p > mark && s[p - 1] != '\\') --p;
          }
          s.erase(p, next - p);
          continue;
        }
        if (c2 == '\0') {  // final ".."
          if (p > mark) {
            --p;
            while (p > mark && s[p - 1] != '\\') --p;
            if (p > mark) --p;
          }
          s.resize(p);
          continue;
        }
      }
    }
    while (p < s.size() && s[p] != '\\') ++p;
    if (p < s.size()) {
      // One trailing dot of an inner element goes.
      if (p > mark && s[p - 1] == '.') {
        s.erase(p - 1, 1);
      } else {
        ++p;
      }
    }
  }
  size_t end = s.size();
  while (end > mark && (s[end - 1] == ' ' || s[end - 1] == '.')) --end;
  s.resize(end);
}

// How many passes of the conversion a path may need before it is refused.
constexpr int kMaxPasses = 64;

Result<std::string> StableFullPath(
    std::string_view path, const std::function<Result<std::string>(std::string_view)>& one_pass) {
  std::string p = path.empty() ? std::string(".") : std::string(path);
  // Most paths settle in two or three passes, but an inner element of n dots
  // loses one dot per pass and needs n. No real name has that many; a path
  // still changing after kMaxPasses is refused rather than converted for
  // ever (or guessed).
  for (int round = 0;; ++round) {
    auto full = one_pass(p);
    if (!full) return full;
    std::string cleaned = Clean(*full);
    if (cleaned == p) break;
    if (round == kMaxPasses) {
      return Fail(Error(Sprintf("FullPath %q: no stable form after %d passes", path, kMaxPasses)));
    }
    p = std::move(cleaned);
  }
  return p;
}

}  // namespace

Result<std::string> FullPathName(std::string_view name, std::string_view cwd_in) {
  if (name.find_first_not_of(' ') == std::string_view::npos) {
    return Fail(Error(Sprintf("GetFullPathName %q: invalid path", name)));
  }
  if (std::string_view device = DosDeviceName(name); !device.empty()) {
    return "\\\\.\\" + std::string(device);
  }
  std::string cwd(cwd_in);
  if (cwd.empty() || !IsSlash(cwd.back())) cwd += '\\';
  const bool cwd_has_drive = cwd.size() >= 2 && cwd[1] == ':';
  const bool cwd_is_unc = IsSlash(At(cwd, 0)) && IsSlash(At(cwd, 1));
  // Where ".." stops in the current folder: after "C:\", after
  // "\\host\share\", or after the "/" of a POSIX folder.
  const size_t cwd_mark = cwd_has_drive ? 3 : cwd_is_unc ? SkipUncPrefix(cwd) : 1;

  std::string s;
  size_t mark = 0;
  switch (TypeOf(name)) {
    case DosPathType::kUnc:
      s = std::string(name);
      mark = SkipUncPrefix(s);
      break;
    case DosPathType::kDevice:
      s = std::string(name);
      mark = 4;
      break;
    case DosPathType::kAbsoluteDrive:
      s = std::string(name);
      mark = 3;
      break;
    case DosPathType::kRelativeDrive:
      if (cwd_has_drive && Upper(name[0]) == Upper(cwd[0])) {
        s = cwd + std::string(name.substr(2));
      } else {
        // Another drive's current folder is unknown here: its root.
        s = std::string(name.substr(0, 2)) + "\\" + std::string(name.substr(2));
      }
      mark = 3;
      break;
    case DosPathType::kRelative:
      s = cwd + std::string(name);
      mark = cwd_mark;
      break;
    case DosPathType::kRooted:
      if (cwd_has_drive) {
        s = cwd.substr(0, 2) + std::string(name);
        mark = 3;
      } else if (cwd_is_unc) {
        s = cwd.substr(0, cwd_mark) + std::string(name);
        mark = cwd_mark;
      } else {
        s = std::string(name);
        mark = 1;
      }
      break;
    case DosPathType::kUncDot:
      s = "\\\\.\\" + std::string(name.substr(3));
      mark = 4;
      break;
  }
  mark = std::min(mark, s.size());
  CollapsePath(s, mark);
  return s;
}

Result<std::string> FullPath(std::string_view path) {
  return StableFullPath(path, SystemFullPathName);
}

Result<std::string> FullPathWith(std::string_view path, std::string_view cwd) {
  return StableFullPath(path, [cwd](std::string_view p) { return FullPathName(p, cwd); });
}

}  // namespace common::winpath
