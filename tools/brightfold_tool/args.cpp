/*
 * Turns a command's words into positional words, option values and switches. It also backs the
 * commands' exit paths: help goes to standard output with exit 0, while usage errors and failures
 * go to standard error with exit 2. It parses non-negative decimal numbers, and byte counts with K
 * or M binary units. ParseArgs has to be given the command's own value and switch sets, and Get,
 * GetAll and Has then read what it collected.
 */
#include "args.h"

#include <charconv>
#include <climits>

#include "commands.h"
#include "common/base/format.h"
#include "common/base/text.h"

namespace tool {

std::optional<std::string> Args::Get(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  // ParseArgs only creates an entry when it pushes a value, so back() always has one; when an
  // option is repeated, its last value is the one in force.
  return it->second.back();
}

std::vector<std::string> Args::GetAll(const std::string& name) const {
  auto it = options.find(name);
  return it == options.end() ? std::vector<std::string>() : it->second;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // A match anywhere counts, even as an option's value, so "--config -h" asks for help.
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int PrintUsage(const char* usage) {
  PrintOut(usage);
  return 0;
}

int UsageError(std::string_view command, std::string_view message, std::string_view usage) {
  PrintErr("brightfold-tool " + std::string(command) + ": " + std::string(message) + "\n" +
           std::string(usage));
  return 2;
}

int Failure(const common::Error& e) {
  // The message's own line breaks ("...\nURL: ...") stay.
  std::string out;
  std::string_view rest = e.message();
  // Each line is escaped on its own so that escaping cannot swallow the breaks: "a\nb" gives "a\n"
  // then "b\n", and a message without a break gives one line.
  for (;;) {
    const size_t cut = rest.find('\n');
    out += Escaped(rest.substr(0, cut)) + "\n";
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  PrintErr(out);
  return 2;
}

std::string Escaped(std::string_view text) {
  size_t used = 0;
  return common::EscapeControls(text, std::string_view::npos, &used);
}

common::Result<Args> ParseArgs(const std::vector<std::string>& args,
                               const std::set<std::string>& value_options,
                               const std::set<std::string>& switch_options) {
  Args out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Words shorter than three characters are positional, and so is anything not starting with
    // "--". That covers "-", "-h" and a bare "--".
    if (a.size() < 3 || !a.starts_with("--")) {
      out.positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inline_value;
    // The word is split at the first '='. The value may be empty ("--name=") or hold more '='
    // signs.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // A switch given "=value" is not taken as a switch. Unless it is also a value option,
    // "--json=1" ends as "unknown option --json".
    if (switch_options.count(name) && !inline_value) {
      out.switches.insert(name);
    } else if (value_options.count(name)) {
      if (inline_value) {
        out.options[name].push_back(*inline_value);
      } else if (i + 1 < args.size()) {
        // The next word is taken as it stands, so "--config --json" sets config to "--json".
        out.options[name].push_back(args[++i]);
      } else {
        return common::Fail(common::Errorf("option --%s needs a value", name));
      }
    } else {
      return common::Fail(common::Errorf("unknown option --%s", name));
    }
  }
  return out;
}

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars reads a leading '-' into the signed n, which n < 0 then rejects. A '+', a blank or
  // an overflow makes ec non-zero or stops end early.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) {
    return std::nullopt;
  }
  return n;
}

common::Result<int64_t> ParseByteCount(std::string_view text) {
  // When every character is a digit, find_first_not_of gives npos; the min clamps it to the size,
  // which leaves the unit empty.
  const size_t unit_at = std::min(text.find_first_not_of("0123456789"), text.size());
  const std::string_view digits = text.substr(0, unit_at);
  // The unit is everything after the first non-digit, so "16 K" (unit " k") and "1.5M" (unit
  // ".5m") are rejected.
  const std::string unit = common::AsciiLower(text.substr(unit_at));
  int shift = 0;
  if (unit == "k" || unit == "kib") {
    shift = 10;
  } else if (unit == "m" || unit == "mib") {
    shift = 20;
  } else if (!unit.empty()) {
    return common::Fail(common::Errorf("%q is not a byte count", text));
  }
  auto n = ParseWholeNumber(digits);
  // The bound is checked before shifting so the shift cannot overflow. "16K" gives 16 << 10 =
  // 16384. A bare "K" has no digits and fails in ParseWholeNumber.
  if (!n || *n > (INT64_MAX >> shift)) {
    return common::Fail(common::Errorf("%q is not a byte count", text));
  }
  return *n << shift;
}

}  // namespace tool
