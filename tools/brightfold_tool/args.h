#pragma once
// Command-line parsing for brightfold-tool: positional words, "--name value"
// options and "--name" switches.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace tool {

struct Args {
  std::vector<std::string> positional;
  // Every value given to each option, in the order given.
  std::map<std::string, std::vector<std::string>> options;
  std::set<std::string> switches;

  // The option's value (the last one when it was given more than once).
  std::optional<std::string> Get(const std::string& name) const;
  // Every value of an option that may be given more than once.
  std::vector<std::string> GetAll(const std::string& name) const;
  bool Has(const std::string& name) const { return switches.count(name) > 0; }
};

// True when the words ask for help ("--help" or "-h" anywhere): the command
// then prints its usage on standard output and exits 0.
bool WantsHelp(const std::vector<std::string>& args);

// Prints usage on standard output; returns the exit code 0.
int PrintUsage(const char* usage);

// "brightfold-tool COMMAND: MESSAGE" and the usage on standard error;
// returns the exit code 2.
int UsageError(std::string_view command, std::string_view message, std::string_view usage);

// The error's message on standard error, each of its lines with control
// characters escaped (its text may quote a server's); returns the exit code 2.
int Failure(const common::Error& e);

// text from outside the tool (a server's document, a file name) as it may be
// printed: on one line, control characters escaped as in the log
// (common::EscapeControls), so that it can neither drive the terminal nor
// forge a line.
std::string Escaped(std::string_view text);

// Parses args; value_options take the next word (or "--name=value"),
// switch_options take none. Anything else starting with "--" is an error.
common::Result<Args> ParseArgs(const std::vector<std::string>& args,
                               const std::set<std::string>& value_options,
                               const std::set<std::string>& switch_options);

// A whole number written as decimal digits alone (no sign, no blanks) that
// fits in 64 bits.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

// A byte count written as digits with an optional binary unit: "4096",
// "16K" or "16KiB", "1M" or "1MiB" (letter case ignored).
common::Result<int64_t> ParseByteCount(std::string_view text);

}  // namespace tool
