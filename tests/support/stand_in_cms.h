#pragma once
// The project's stand-in CMS (brightfold-cms) running for one test, serving a
// private copy of a site folder (the demo site by default) on a free port.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <httplib.h>

#include "common/base/json_fwd.h"
#include "support/background_process.h"
#include "support/temp_dir.h"

namespace testing_support {

// A folder of the source tree ("demo/site"), as the test program sees it.
std::string SourcePath(const std::string& relative);

class StandInCms {
 public:
  // Whether the server's administration endpoints are on (with a token of
  // this object's own, kept in a private file).
  enum class Admin { kOn, kOff };

  // Copies site (a source-tree folder) and starts the server on it.
  explicit StandInCms(const std::string& site = "demo/site", Admin admin = Admin::kOn);

  bool ready() const { return port_ > 0; }
  // Why the server is not ready (its output).
  std::string failure() const { return output(); }
  // What the server printed so far: its start lines and the request log.
  std::string output() const;
  int port() const { return port_; }
  std::string URL(const std::string& path) const;
  // The launcher's api_url for this server.
  std::string APIURL() const { return URL("/api/v1/launcher"); }
  // The private copy of the site, free to edit while the server runs.
  const std::string& site() const { return site_; }
  // Changes a JSON file of the site copy (name relative to it, such as
  // "payload.json"); a missing or unreadable file starts as an empty object.
  void EditJson(const std::string& name,
                const std::function<void(common::json::Value&)>& change) const;

  // The administration token the server was started with (empty when off),
  // and the headers an administration request carries.
  const std::string& admin_token() const { return admin_token_; }
  httplib::Headers AdminHeaders() const;

  // Sets a fault on path (brightfold-cms fault syntax); true when accepted.
  bool Fault(const std::string& path, const std::string& spec);
  // Removes every fault; true when done.
  bool ClearFaults();
  // How many requests each path has seen.
  std::map<std::string, long long> Counters();

 private:
  TempDir dir_;
  std::string site_;
  std::string log_;
  std::string admin_token_;
  std::unique_ptr<BackgroundProcess> process_;
  int port_ = 0;
};

}  // namespace testing_support
