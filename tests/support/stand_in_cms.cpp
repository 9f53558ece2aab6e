#include "support/stand_in_cms.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <httplib.h>

#include "common/base/json.h"
#include "common/os/file.h"
#include "support/subprocess.h"

namespace fs = std::filesystem;

namespace testing_support {

StandInCms::StandInCms(const std::string& site) {
  site_ = dir_.File("site");
  std::error_code ec;
  fs::copy(fs::u8path(SourcePath(site)), fs::u8path(site_), fs::copy_options::recursive, ec);
  std::string port_file = dir_.File("port");
  log_ = dir_.File("cms.log");
  process_ = std::make_unique<BackgroundProcess>(
      SiblingProgram("brightfold-cms"),
      std::vector<std::string>{"--site", site_, "--port", "0", "--port-file", port_file}, log_);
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

std::string StandInCms::failure() const { return ReadAll(log_); }

std::string StandInCms::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool StandInCms::Fault(const std::string& path, const std::string& spec) {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Post(("/admin/faults?path=" + path).c_str(), spec, "text/plain");
  return res && res->status == 200;
}

bool StandInCms::ClearFaults() {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Delete("/admin/faults");
  return res && res->status == 200;
}

std::map<std::string, long long> StandInCms::Counters() {
  std::map<std::string, long long> out;
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get("/admin/counters");
  if (!res || res->status != 200) return out;
  auto doc = common::json::Parse(res->body);
  if (!doc || !doc->is_object()) return out;
  for (const auto& [path, n] : doc->items()) out[path] = n.get<long long>();
  return out;
}

}  // namespace testing_support
