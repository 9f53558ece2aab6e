/*
 * Parses, rebuilds and resolves URLs and escapes their parts. One Mode per part decides which
 * bytes ShouldEscape percent-encodes and which escapes Unescape accepts. Parse splits off the
 * fragment, then ParseNoFragment peels the scheme, the query and an authority (through
 * ParseAuthority and ParseHost) and stores the path through SetPath. The raw escaped spelling of
 * the path or fragment is kept only when re-escaping the decoded value would not reproduce it.
 * EscapedPath and EscapedFragment reuse that spelling while it still decodes to the current value,
 * so String writes such a spelling back as it was given. ResolveReference merges a reference into
 * this URL and cleans its dot segments.
 */
#include "common/base/url.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/text.h"

namespace common::url {
namespace {

// Each mode is one part of a URL, with its own rules for escaping and unescaping.
enum class Mode { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // The caller must have checked IsHex; any other character would fall to this branch.
  return c - 'A' + 10;
}

// Whether byte c must be percent-encoded in the given part of a URL.
bool ShouldEscape(char c, Mode mode) {
  // Letters and digits are never escaped, in any mode.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  // Hosts and zones keep the sub-delimiters and ':', '[', ']', '<', '>', '"' literal, so
  // "[::1]:80" passes through unchanged.
  if (mode == Mode::kHost || mode == Mode::kZone) {
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
        return false;
      default: break;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~': return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?':
    case '@':
      switch (mode) {
        // Userinfo escapes only the characters that would end it early or split the name from the
        // password.
        case Mode::kUserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::kPathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        // A query component escapes every reserved character, so an '&' or '=' inside a value
        // cannot split pairs.
        case Mode::kQueryComponent: return true;
        case Mode::kFragment: return false;
        // The path is handled as a whole, so only "?" would change its meaning.
        case Mode::kPath: return c == '?';
        // This covers hosts and zones, where '/', '?' and '@' reach the final return and are
        // escaped.
        default: break;
      }
      break;
    default: break;
  }
  if (mode == Mode::kFragment) {
    switch (c) {
      case '!': case '(': case ')': case '*': return false;
      default: break;
    }
  }
  // Everything else is escaped, including space, '%' itself and every byte of 0x80 and above.
  return true;
}

std::string Escape(std::string_view s, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (!ShouldEscape(c, mode)) {
      out += c;
    } else if (c == ' ' && mode == Mode::kQueryComponent) {
      out += '+';
    } else {
      // The cast keeps the hex index in 0 to 15 for high bytes: 0xE9 becomes "%E9".
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

Result<std::string> Unescape(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      // A '%' needs two hex digits after it, so "%4" at the end or "%zz" fails.
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return Fail(Errorf("invalid URL escape %q", s.substr(i, 3)));
      }
      // Hosts may only escape non-ASCII bytes (and "%25", a zone's "%").
      if (mode == Mode::kHost && Unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return Fail(Errorf("invalid URL escape %q", s.substr(i, 3)));
      }
      out += static_cast<char>(Unhex(s[i + 1]) * 16 + Unhex(s[i + 2]));
      i += 3;
      continue;
    }
    // '+' means a space only in a query component; in other parts it stays literal.
    if (c == '+' && mode == Mode::kQueryComponent) {
      out += ' ';
    } else {
      // In a host or zone, a literal ASCII character must be one the mode keeps, so a space or '/'
      // fails. Non-ASCII bytes are allowed.
      if ((mode == Mode::kHost || mode == Mode::kZone) && static_cast<unsigned char>(c) < 0x80 &&
          ShouldEscape(c, mode)) {
        return Fail(Errorf("invalid character %q in host name", s.substr(i, 1)));
      }
      out += c;
    }
    ++i;
  }
  return out;
}

// Whether s is a valid escaped spelling for the given part.
bool ValidEncoded(std::string_view s, Mode mode) {
  // The listed reserved characters and '%' are accepted in any mode; any other character must be
  // one the mode does not escape. The escapes after '%' are not checked here, and the callers
  // unescape afterwards.
  for (char c : s) {
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case ';': case '=': case ':': case '@': case '[': case ']': case '%':
        break;
      default:
        if (ShouldEscape(c, mode)) return false;
    }
  }
  return true;
}

bool ContainsControl(std::string_view s) {
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    // Only ASCII controls and DEL are tested; high bytes pass.
    if (b < 0x20 || b == 0x7f) return true;
  }
  return false;
}

Error ParseError(std::string_view raw, const Error& cause) {
  return Errorf("parse %q: %w", raw, cause);
}

// Splits "scheme:rest". No scheme (empty) when the text before the first ":"
// is not a scheme.
Result<std::pair<std::string, std::string_view>> GetScheme(std::string_view raw) {
  // A scheme is a letter followed by letters, digits, '+', '-' or '.'. A digit or one of those
  // signs first means there is no scheme, as in "1a:b".
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::pair<std::string, std::string_view>{"", raw};
      continue;
    }
    if (c == ':') {
      // A leading colon, as in ":foo", is an error rather than a scheme-less path.
      if (i == 0) return Fail(Error("missing protocol scheme"));
      return std::pair<std::string, std::string_view>{std::string(raw.substr(0, i)),
                                                      raw.substr(i + 1)};
    }
    // Any other character before the colon, such as '/', means no scheme, so "/a:b" is a path.
    return std::pair<std::string, std::string_view>{"", raw};
  }
  return std::pair<std::string, std::string_view>{"", raw};
}

bool ValidOptionalPort(std::string_view port) {
  // A port is either empty or ':' followed only by digits; a bare ":" passes, and the value is not
  // range-checked.
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<std::string> ParseHost(std::string_view host) {
  if (host.starts_with("[")) {
    // The last ']' closes the bracket.
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Fail(Error("missing ']' in host"));
    std::string_view port = host.substr(close + 1);
    if (!ValidOptionalPort(port)) return Fail(Errorf("invalid port %q after host", port));
    // An IPv6 zone ("%25eth0") is escaped by its own rules.
    std::string_view inside = host.substr(0, close);
    // For "[fe80::1%25eth0]:8080", the host unescapes "[fe80::1", the zone unescapes "%25eth0" to
    // "%eth0", and the host unescapes "]:8080". Together they give "[fe80::1%eth0]:8080".
    size_t zone = inside.find("%25");
    if (zone != std::string_view::npos) {
      auto h1 = Unescape(inside.substr(0, zone), Mode::kHost);
      if (!h1) return Fail(h1.error());
      auto h2 = Unescape(inside.substr(zone), Mode::kZone);
      if (!h2) return Fail(h2.error());
      auto h3 = Unescape(host.substr(close), Mode::kHost);
      if (!h3) return Fail(h3.error());
      return *h1 + *h2 + *h3;
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = host.substr(colon);
    if (!ValidOptionalPort(port)) return Fail(Errorf("invalid port %q after host", port));
  }
  // Bracketed hosts without a zone are unescaped whole here as well.
  return Unescape(host, Mode::kHost);
}

bool ValidUserinfo(std::string_view s) {
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&':
      case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      case '%': case '@':
        continue;
      default: return false;
    }
  }
  return true;
}

Status ParseAuthority(std::string_view authority, URL& u) {
  // The last '@' splits the userinfo from the host, so "a@b@h" has the userinfo "a@b", which
  // ValidUserinfo allows.
  size_t at = authority.rfind('@');
  auto host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return Fail(host.error());
  u.host = std::move(*host);
  if (at == std::string_view::npos) return {};
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return Fail(Error("net/url: invalid userinfo"));
  Userinfo ui;
  // The first ':' splits the name from the password, so the password may itself contain ':'.
  size_t colon = userinfo.find(':');
  auto name = Unescape(userinfo.substr(0, colon), Mode::kUserPassword);
  if (!name) return Fail(name.error());
  ui.username = std::move(*name);
  if (colon != std::string_view::npos) {
    auto pass = Unescape(userinfo.substr(colon + 1), Mode::kUserPassword);
    if (!pass) return Fail(pass.error());
    ui.password = std::move(*pass);
    // This tells "u:@h", an empty password, apart from "u@h", none at all.
    ui.password_set = true;
  }
  u.user = std::move(ui);
  return {};
}

Result<URL> ParseNoFragment(std::string_view raw, bool via_request) {
  URL u;
  // Controls are checked before anything else is parsed.
  if (ContainsControl(raw)) return Fail(Error("net/url: invalid control character in URL"));
  // Parse accepts empty text and returns an empty URL; a request does not.
  if (raw.empty() && via_request) return Fail(Error("empty url"));
  if (raw == "*") {
    u.path = "*";
    return u;
  }
  auto scheme = GetScheme(raw);
  if (!scheme) return Fail(scheme.error());
  u.scheme = AsciiLower(scheme->first);
  std::string_view rest = scheme->second;

  // A lone trailing '?' sets force_query, so String writes the '?' back even though the query is
  // empty. "a?b?" goes to the next branch and gets the query "b?".
  if (rest.ends_with("?") && rest.find('?') == rest.size() - 1) {
    u.force_query = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with("/")) {
    if (!u.scheme.empty()) {
      // For example, "mailto:a@b" gives the opaque part "a@b".
      u.opaque = std::string(rest);
      return u;
    }
    // A request URI needs a scheme or a path starting with '/'.
    if (via_request) return Fail(Error("invalid URI for request"));
    // "a:b/c" would read as a scheme; a relative path must not have a colon
    // in its first segment.
    std::string_view segment = rest.substr(0, rest.find('/'));
    // Since GetScheme already took any valid scheme, a colon here follows a text GetScheme
    // refused, as in "1a:b".
    if (segment.find(':') != std::string_view::npos) {
      return Fail(Error("first path segment in URL cannot contain colon"));
    }
  }

  // An authority is read when there is a scheme, or, in Parse, when rest starts with "//" but not
  // "///". A "///x" with no scheme stays a path.
  if ((!u.scheme.empty() || (!via_request && !rest.starts_with("///"))) &&
      rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    // With no slash after the authority the path is empty.
    rest = slash == std::string_view::npos ? std::string_view{} : authority.substr(slash);
    authority = authority.substr(0, slash);
    auto st = ParseAuthority(authority, u);
    if (!st) return Fail(st.error());
  } else if (!u.scheme.empty() && rest.starts_with("/")) {
    // "http:/x" sets omit_host, so String writes no "//" back.
    u.omit_host = true;
  }
  auto st = u.SetPath(rest);
  if (!st) return Fail(st.error());
  return u;
}

}  // namespace

// SetPath keeps raw_path only when escaping the decoded path does not give back the input.
// "/a%2Fb" decodes to "/a/b", which escapes back to "/a/b", so "/a%2Fb" is kept.
Status URL::SetPath(std::string_view escaped) {
  auto p = Unescape(escaped, Mode::kPath);
  if (!p) return Fail(p.error());
  path = std::move(*p);
  raw_path = Escape(path, Mode::kPath) == escaped ? "" : std::string(escaped);
  return {};
}

namespace {

// Whether String() writes an authority part (the "//", maybe empty) before
// the path.
bool WritesAuthority(const URL& u) {
  return !u.host.empty() || u.user.has_value() || (!u.scheme.empty() && !u.omit_host);
}

}  // namespace

std::string URL::EscapedPath() const {
  std::string escaped;
  // raw_path is reused only while it is a valid encoding and still decodes to path, so a path
  // changed after parsing falls back to Escape.
  if (!raw_path.empty() && ValidEncoded(raw_path, Mode::kPath)) {
    auto p = Unescape(raw_path, Mode::kPath);
    if (p && *p == path) escaped = raw_path;
  }
  // "*" is kept literal because Escape would write it as "%2A".
  if (escaped.empty()) escaped = path == "*" ? "*" : Escape(path, Mode::kPath);
  // Written with no authority before it, a path starting "//" would read back
  // as one ("/%2Fb" decodes to "//b"): its second slash is written escaped.
  bool authority_written = WritesAuthority(*this);
  if (!authority_written && escaped.starts_with("//")) escaped.replace(1, 1, "%2F");
  // Nor may a relative path's first segment hold a colon, which would read as
  // a scheme: its colons are written "%3A" (a "./" before it would change the
  // path read back).
  if (!authority_written && scheme.empty()) {
    // i counts down from just before the first '/' or from the end. Replacing backwards leaves the
    // indices not yet visited in place, so "a:b/c:d" becomes "a%3Ab/c:d".
    for (size_t i = std::min(escaped.find('/'), escaped.size()); i-- > 0;) {
      if (escaped[i] == ':') escaped.replace(i, 1, "%3A");
    }
  }
  return escaped;
}

std::string URL::EscapedFragment() const {
  if (!raw_fragment.empty() && ValidEncoded(raw_fragment, Mode::kFragment)) {
    auto f = Unescape(raw_fragment, Mode::kFragment);
    if (f && *f == fragment) return raw_fragment;
  }
  return Escape(fragment, Mode::kFragment);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (WritesAuthority(*this)) {
      // "//" is left out only when the host, path and userinfo are all empty, so a bare scheme
      // reads "http:".
      if (!host.empty() || !path.empty() || user.has_value()) out += "//";
      if (user.has_value()) {
        out += Escape(user->username, Mode::kUserPassword);
        if (user->password_set) out += ":" + Escape(user->password, Mode::kUserPassword);
        out += "@";
      }
      if (!host.empty()) out += Escape(host, Mode::kHost);
    }
    std::string p = EscapedPath();
    // A relative path after a host gets a slash, so host "h" with path "p" writes "//h/p".
    if (!p.empty() && p[0] != '/' && !host.empty()) out += '/';
    out += p;
  }
  // The query is written exactly as stored, with no escaping.
  if (force_query || !raw_query.empty()) out += "?" + raw_query;
  if (!fragment.empty()) out += "#" + EscapedFragment();
  return out;
}

std::string URL::Redacted() const {
  if (!user.has_value() || !user->password_set) return String();
  URL copy = *this;
  // Only the copy gets the fixed placeholder; this URL keeps its password.
  copy.user->password = "xxxxx";
  return copy.String();
}

std::string URL::Hostname() const {
  std::string_view h = host;
  if (h.starts_with("[")) {
    size_t close = h.find(']');
    // The inner text of the brackets is returned, and any port after ']' is dropped. With no ']',
    // everything after '[' is returned.
    return std::string(close == std::string_view::npos ? h.substr(1) : h.substr(1, close - 1));
  }
  size_t colon = h.rfind(':');
  // "h:80" gives "h", but "h:x" is kept whole.
  if (colon != std::string_view::npos && ValidOptionalPort(h.substr(colon))) {
    h = h.substr(0, colon);
  }
  return std::string(h);
}

namespace {

// Merges ref into base and removes "." and ".." segments (RFC 3986 5.2.2-5.2.4).
std::string ResolvePath(std::string_view base, std::string_view ref) {
  // For example, base "/a/b" with ref "c" merges to "/a/c"; an empty ref keeps base, and a ref
  // starting with '/' replaces it.
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    size_t slash = base.rfind('/');
    full = std::string(slash == std::string_view::npos ? std::string_view{}
                                                       : base.substr(0, slash + 1)) +
           std::string(ref);
  } else {
    full = ref;
  }
  if (full.empty()) return "";

  // dst always starts with '/'. first is true while nothing has been written after that slash.
  std::string dst = "/";
  bool first = true;
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  while (found) {
    size_t slash = remaining.find('/');
    found = slash != std::string_view::npos;
    elem = remaining.substr(0, slash);
    remaining = found ? remaining.substr(slash + 1) : std::string_view{};
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      // ".." drops the last written segment: "/a/b" becomes "/a". At the root it stays "/".
      std::string_view written = std::string_view(dst).substr(1);
      size_t index = written.rfind('/');
      std::string kept = index == std::string_view::npos ? "" : std::string(written.substr(0, index));
      dst = "/" + kept;
      first = index == std::string_view::npos;
    } else {
      if (!first) dst += '/';
      dst += elem;
      first = false;
    }
  }
  // A path ending in "." or ".." keeps a trailing slash, so "/a/b/.." gives "/a/".
  if (elem == "." || elem == "..") dst += '/';
  // An absolute path's empty first segment leaves a doubled slash, "//a" for "/a", and the extra
  // slash is dropped here. A relative merge comes out with a leading slash.
  if (dst.size() > 1 && dst[1] == '/') dst.erase(0, 1);
  return dst;
}

}  // namespace

URL URL::ResolveReference(const URL& ref) const {
  // The result starts as the reference and takes only the parts it lacks from this URL.
  URL out = ref;
  if (ref.scheme.empty()) out.scheme = scheme;
  if (!ref.scheme.empty() || !ref.host.empty() || ref.user.has_value()) {
    // An absolute reference or one with its own authority: only dot segments
    // are removed.
    (void)out.SetPath(ResolvePath(ref.EscapedPath(), ""));
    return out;
  }
  // An opaque reference keeps its opaque part and drops any authority and path.
  if (!ref.opaque.empty()) {
    out.user.reset();
    out.host.clear();
    out.path.clear();
    out.raw_path.clear();
    return out;
  }
  // A reference with no path and no query inherits this URL's query, and also its fragment when it
  // has none of its own.
  if (ref.path.empty() && !ref.force_query && ref.raw_query.empty()) {
    out.raw_query = raw_query;
    if (ref.fragment.empty()) {
      out.fragment = fragment;
      out.raw_fragment = raw_fragment;
    }
  }
  if (ref.path.empty() && !opaque.empty()) {
    out.opaque = opaque;
    out.user.reset();
    out.host.clear();
    out.path.clear();
    out.raw_path.clear();
    return out;
  }
  // Otherwise the reference takes this URL's authority and the merged, cleaned path.
  out.host = host;
  out.user = user;
  (void)out.SetPath(ResolvePath(EscapedPath(), ref.EscapedPath()));
  return out;
}

Result<URL> Parse(std::string_view raw) {
  // The first '#' starts the fragment, so any later '#' belongs to it.
  size_t hash = raw.find('#');
  std::string_view before = raw.substr(0, hash);
  auto u = ParseNoFragment(before, /*via_request=*/false);
  if (!u) return Fail(ParseError(before, u.error()));
  if (hash == std::string_view::npos) return u;
  std::string_view frag = raw.substr(hash + 1);
  auto f = Unescape(frag, Mode::kFragment);
  if (!f) return Fail(ParseError(raw, f.error()));
  u->fragment = std::move(*f);
  // As with SetPath, the raw fragment is kept only when re-escaping would not reproduce it.
  u->raw_fragment = Escape(u->fragment, Mode::kFragment) == frag ? "" : std::string(frag);
  return u;
}

Result<URL> ParseRequestURI(std::string_view raw) {
  // No fragment is split off, so a '#' is parsed as part of the path or query.
  auto u = ParseNoFragment(raw, /*via_request=*/true);
  if (!u) return Fail(ParseError(raw, u.error()));
  return u;
}

std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }
std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }
Result<std::string> QueryUnescape(std::string_view s) {
  return Unescape(s, Mode::kQueryComponent);
}

std::string RedactedURL(std::string_view raw) {
  auto u = Parse(raw);
  // Text that does not parse is returned unchanged, password included.
  return u ? u->Redacted() : std::string(raw);
}

Values ParseQuery(std::string_view query) {
  Values values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs and any pair holding ';' are skipped, as is a pair whose key or value has a bad
    // escape.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    if (!key) continue;
    std::string value;
    if (eq != std::string_view::npos) {
      auto v = QueryUnescape(pair.substr(eq + 1));
      if (!v) continue;
      value = std::move(*v);
    }
    // Repeated keys accumulate: "a=1&a=2" gives a → {"1", "2"}. A bare "a" gives one empty value.
    values[*key].push_back(std::move(value));
  }
  return values;
}

std::string EncodeQuery(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    std::string k = QueryEscape(key);
    for (const auto& v : list) {
      // Each value is written as its own key=value pair, so a key with an empty list writes
      // nothing.
      if (!out.empty()) out += '&';
      out += k + "=" + QueryEscape(v);
    }
  }
  return out;
}

}  // namespace common::url
