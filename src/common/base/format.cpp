/*
 * Formats printf-style messages. Format reads the format once, consuming one FormatArg per verb
 * and appending its text. FormatList keeps only that text. ErrorfList first shortens long text
 * arguments and makes the first error given to %w the cause. Shorten and Quote step through text
 * by code points with DecodeUtf8.
 */
#include "common/base/format.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/base/text.h"

namespace common {
namespace {

// Integers and doubles go through std::to_chars; any other kind appends a BADTYPE marker and
// returns before the append below.
void AppendInt(std::string& out, const FormatArg& a) {
  char buf[32];
  std::to_chars_result r{};
  switch (a.kind()) {
    case FormatArg::Kind::kInt: r = std::to_chars(buf, buf + sizeof buf, a.as_int()); break;
    case FormatArg::Kind::kUint: r = std::to_chars(buf, buf + sizeof buf, a.as_uint()); break;
    case FormatArg::Kind::kFloat: r = std::to_chars(buf, buf + sizeof buf, a.as_float()); break;
    default: out += "%!d(BADTYPE)"; return;
  }
  out.append(buf, r.ptr);
}

// The default form of any argument.
void AppendValue(std::string& out, const FormatArg& a) {
  switch (a.kind()) {
    case FormatArg::Kind::kInt:
    case FormatArg::Kind::kUint:
    case FormatArg::Kind::kFloat: AppendInt(out, a); break;
    case FormatArg::Kind::kBool: out += a.as_bool() ? "true" : "false"; break;
    case FormatArg::Kind::kText:
    case FormatArg::Kind::kError: out += a.as_text(); break;
  }
}

// wrapped points at an Error owned by the caller's arguments and is valid only during the call.
struct Formatted {
  std::string text;
  const Error* wrapped = nullptr;
};

// For error messages: the argument with its text cut to kErrorTextLimit.
FormatArg Bounded(const FormatArg& a, std::string& storage) {
  // Only kText arguments are cut, and error texts pass whole. The returned argument views storage,
  // so storage must live while that argument is used.
  if (a.kind() != FormatArg::Kind::kText || a.as_text().size() <= kErrorTextLimit) return a;
  storage = Shorten(a.as_text());
  return FormatArg(std::string_view(storage));
}

Formatted Format(std::string_view format, std::initializer_list<FormatArg> args,
                 bool for_error) {
  Formatted f;
  f.text.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A '%' as the final character is copied literally, so "50%" stays "50%".
    if (c != '%' || i + 1 == format.size()) {
      f.text += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      f.text += '%';
      continue;
    }
    // Once the arguments run out, each further verb prints a marker such as "%!d(MISSING)" and
    // consumes nothing. Leftover arguments are ignored.
    if (next == args.end()) {
      f.text += "%!";
      f.text += verb;
      f.text += "(MISSING)";
      continue;
    }
    std::string storage;
    const FormatArg a = for_error ? Bounded(*next, storage) : *next;
    ++next;
    switch (verb) {
      case 'd': AppendInt(f.text, a); break;
      case 't':
        if (a.kind() == FormatArg::Kind::kBool) {
          f.text += a.as_bool() ? "true" : "false";
        } else {
          f.text += "%!t(BADTYPE)";
        }
        break;
      case 'q':
        if (a.kind() == FormatArg::Kind::kText || a.kind() == FormatArg::Kind::kError) {
          f.text += Quote(a.as_text());
        } else {
          AppendValue(f.text, a);
        }
        break;
      case 'w':
        // Only the first %w error becomes the cause; later ones are printed but not attached.
        if (a.kind() == FormatArg::Kind::kError && f.wrapped == nullptr) f.wrapped = a.as_error();
        AppendValue(f.text, a);
        break;
      case 's':
      case 'v':
      // Unknown verbs fall back to the default form rather than a marker.
      default: AppendValue(f.text, a); break;
    }
  }
  return f;
}

}  // namespace

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, args, /*for_error=*/false).text;
}

Error ErrorfList(std::string_view format, std::initializer_list<FormatArg> args) {
  Formatted f = Format(format, args, /*for_error=*/true);
  std::shared_ptr<const Error> cause;
  // The cause is copied into its own shared_ptr because f.wrapped points at the caller's Error,
  // which may not outlive the call.
  if (f.wrapped != nullptr) cause = std::make_shared<const Error>(*f.wrapped);
  return Error(std::move(f.text), std::move(cause));
}

std::string Shorten(std::string_view text, size_t limit) {
  size_t i = 0;
  // Counts characters by the byte length DecodeUtf8 reports. With limit 3, "héllo" stops at i=4 (é
  // is two bytes) and gives "hél…".
  for (size_t chars = 0; i < text.size() && chars < limit; ++chars) {
    size_t len = 0;
    DecodeUtf8(text.substr(i), &len);
    i += len;
  }
  // Text of at most limit characters comes back unchanged, without the ellipsis.
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "…";
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    char32_t cp = DecodeUtf8(text.substr(i), &len);
    // An invalid byte is escaped on its own and decoding resumes at the next byte.
    if (cp == kInvalidCodePoint) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
      i += 1;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
          out += buf;
        } else if (cp >= 0x80 && cp < 0xa0) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace common
