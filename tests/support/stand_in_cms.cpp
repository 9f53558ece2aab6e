/*
 * Runs brightfold-cms as a child process on a copy of a source-tree site inside a temporary
 * folder, and talks to it over HTTP on 127.0.0.1. The constructor passes port 0 and a port file,
 * then polls that file to learn the port; ready() depends on the result. Fault, ClearFaults and
 * Counters carry the admin token header, which is empty when administration is off.
 */
#include "support/stand_in_cms.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <httplib.h>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/os/file.h"
#include "support/subprocess.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// A token no other test's server shares.
std::string NewAdminToken() {
  std::random_device random;
  uint8_t bytes[16];
  // random_device returns unsigned int; only the low byte of each draw is kept, giving 16 bytes,
  // or 32 hex characters.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return common::HexLower(bytes, sizeof bytes);
}

}  // namespace

StandInCms::StandInCms(const std::string& site, Admin admin) {
  site_ = dir_.File("site");
  std::error_code ec;
  // The error code keeps a failed copy from throwing; the server starts either way.
  fs::copy(fs::u8path(SourcePath(site)), fs::u8path(site_), fs::copy_options::recursive, ec);
  std::string port_file = dir_.File("port");
  log_ = dir_.File("cms.log");
  std::vector<std::string> args{"--site", site_, "--port", "0", "--port-file", port_file};
  if (admin == Admin::kOn) {
    admin_token_ = NewAdminToken();
    args.insert(args.end(), {"--admin-token-file", dir_.Write("admin-token", admin_token_ + "\n")});
  }
  process_ = std::make_unique<BackgroundProcess>(SiblingProgram("brightfold-cms"), args, log_);
  // Generating the demo's large files and starting under Wine takes a moment.
  for (int i = 0; i < 600 && process_->started(); ++i) {
    auto text = common::os::ReadFile(port_file);
    if (text && !text->empty()) {
      port_ = std::stoi(*text);
      return;
    }
    if (!process_->Running()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string StandInCms::output() const { return ReadAll(log_); }

std::string StandInCms::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void StandInCms::EditJson(const std::string& name,
                          const std::function<void(common::json::Value&)>& change) const {
  const std::string path = site_ + "/" + name;
  auto text = common::os::ReadFile(path);
  auto parsed = common::json::Parse(text ? *text : "{}");
  // A missing file, bad JSON or a non-object root all start from an empty object, so change can
  // always index members.
  common::json::Value doc = parsed && parsed->is_object() ? *parsed : common::json::Value::object();
  change(doc);
  (void)common::os::WriteFileAtomic(path, doc.dump(2));
}

httplib::Headers StandInCms::AdminHeaders() const {
  return {{"X-Brightfold-Admin-Token", admin_token_}};
}

bool StandInCms::Fault(const std::string& path, const std::string& spec) {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Post(("/admin/faults?path=" + path).c_str(), AdminHeaders(), spec,
                         "application/x-brightfold-admin");
  return res && res->status == 200;
}

bool StandInCms::ClearFaults() {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Delete("/admin/faults", AdminHeaders());
  return res && res->status == 200;
}

std::map<std::string, long long> StandInCms::Counters() {
  std::map<std::string, long long> out;
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get("/admin/counters", AdminHeaders());
  if (!res || res->status != 200) return out;
  auto doc = common::json::Parse(res->body);
  if (!doc || !doc->is_object()) return out;
  for (const auto& [path, n] : doc->items()) out[path] = n.get<long long>();
  return out;
}

}  // namespace testing_support
