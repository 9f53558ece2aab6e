// brightfold-cms: a stand-in for the server's content-management service.
// Serves one site folder with the addresses the launcher uses; for
// development, tests, the demo, and small operators.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/base/format.h"
#include "common/base/version.h"
#include "common/os/args.h"
#include "common/os/dll_search.h"
#include "common/os/file.h"
#include "admin_access.h"
#include "faults.h"
#include "server.h"
#include "site.h"

namespace {

// Printed whole: to standard output for --help, and on standard error after the error line for
// every Usage failure.
constexpr const char* kUsage =
    "usage: brightfold-cms --site DIR [--host 127.0.0.1] [--port N] [--port-file FILE]\n"
    "                      [--fault PATH=SPEC]... [--admin-token-file FILE]\n"
    "       brightfold-cms --help | --version\n"
    "\n"
    "  --port 0 (the default) picks a free port; the address is printed on standard output\n"
    "  and, with --port-file, written to FILE.\n"
    "  --admin-token-file FILE turns on the administration endpoints (/admin/*), for\n"
    "  development and tests only: requests must carry the token held in FILE in the\n"
    "  header X-Brightfold-Admin-Token.\n"
    "  SPEC: status=N | delay=MS | truncate=BYTES | oversize=BYTES | body=TEXT |\n"
    "        redirect=URL | redirect-loop | stall | endless | flip=OFFSET | trickle=MS,\n"
    "        comma-separated, with times=N to affect\n"
    "        only the first N requests of PATH.\n";

// Writes the bytes as they are and flushes at once, so a process reading standard output through a
// pipe sees each line, such as the address, before Run blocks.
void Print(FILE* stream, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stream);
  std::fflush(stream);
}

// Status 2 is shared by every failure before serving starts; --help and --version exit with 0.
int Usage(const std::string& message) {
  Print(stderr, "brightfold-cms: " + message + "\n" + kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  common::os::LoadDllsFromSystemFolderOnly();
  std::vector<std::string> args = common::os::CommandLineArgs(argc, argv);
  std::string site_dir, host = "127.0.0.1", port_file, admin_token_file;
  int port = 0;
  cms::FaultTable faults;
  // Options are taken in order and the first error ends the run: with "--bogus --help" the unknown
  // option is reported, while "--help --bogus" prints the usage and exits 0. A repeated option
  // other than --fault keeps its last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      Print(stdout, kUsage);
      return 0;
    }
    if (a == "--version") {
      Print(stdout, "brightfold-cms " + std::string(common::LauncherVersion) + "\n");
      return 0;
    }
    // Every other option takes the next argument as its value, whatever it looks like: "--site
    // --port" sets the site folder to "--port".
    if (i + 1 >= args.size()) return Usage("missing value after " + a);
    const std::string& v = args[++i];
    if (a == "--site") {
      site_dir = v;
    } else if (a == "--host") {
      host = v;
    } else if (a == "--port") {
      try {
        port = std::stoi(v);
      } catch (...) {
        // Any exception from std::stoi ends the run here, both for text with no leading number and
        // for a number outside int's range.
        return Usage("--port needs a number");
      }
    } else if (a == "--port-file") {
      port_file = v;
    } else if (a == "--admin-token-file") {
      admin_token_file = v;
    } else if (a == "--fault") {
      size_t eq = v.find('=');
      // Split at the first '=', so the path itself cannot hold one: "/news=status=500,times=2"
      // gives the path "/news" and the spec "status=500,times=2". v[0] is read only after '=' was
      // found, so v is not empty.
      if (eq == std::string::npos || v[0] != '/') return Usage("--fault needs PATH=SPEC");
      auto fault = cms::ParseFault(v.substr(eq + 1));
      if (!fault) return Usage(fault.error().message());
      faults.Set(v.substr(0, eq), *fault);
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (site_dir.empty()) return Usage("--site is required");
  // Off unless asked for; the token is read from a file so that it is never
  // on a command line, where other users of the machine can read it.
  std::optional<cms::AdminAccess> admin;
  // The token file is read before Prepare writes any generated file into the site.
  if (!admin_token_file.empty()) {
    auto token = cms::ReadAdminToken(admin_token_file);
    if (!token) {
      Print(stderr, "brightfold-cms: " + token.error().message() + "\n");
      return 2;
    }
    admin.emplace(*token);
  }

  cms::Site site(site_dir);
  if (auto st = site.Prepare(); !st) {
    Print(stderr, "brightfold-cms: " + st.error().message() + "\n");
    return 2;
  }
  cms::Server server(site, faults, std::move(admin),
                     [](const std::string& line) { Print(stdout, line + "\n"); });
  // The port comes from Bind, not from --port: with --port 0 it is the free port chosen, which the
  // address, the port file and the printed lines all use.
  auto bound = server.Bind(host, port);
  if (!bound) {
    Print(stderr, "brightfold-cms: " + bound.error().message() + "\n");
    return 2;
  }
  std::string address = common::Sprintf("http://%s:%d", host, *bound);
  if (!port_file.empty()) {
    // Written only after the bind succeeded, holding just the port and a line end, for example
    // "8080\n".
    if (auto st = common::os::WriteFileAtomic(port_file, std::to_string(*bound) + "\n"); !st) {
      Print(stderr, "brightfold-cms: " + st.error().message() + "\n");
      return 2;
    }
  }
  Print(stdout, common::Sprintf("brightfold-cms: serving %s on %s\n", site_dir, address));
  Print(stdout, common::Sprintf("brightfold-cms: launcher api_url %s/api/v1/launcher\n", address));
  if (!admin_token_file.empty()) {
    Print(stdout, "brightfold-cms: administration endpoints on (for development only)\n");
  }
  // Blocks until the server stops; the exit status is then 0.
  server.Run();
  return 0;
}
