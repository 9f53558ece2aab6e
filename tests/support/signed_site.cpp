#include "support/signed_site.h"

#include <cstdlib>

#include <httplib.h>

#include "common/base/json.h"
#include "common/os/file.h"

namespace testing_support {

common::PrivateKey NewSigningKey() {
  auto key = common::GeneratePrivateKey();
  if (!key) std::abort();
  return *key;
}

void SignSite(StandInCms& cms, const common::PrivateKey& key) {
  (void)common::os::WriteFileAtomic(cms.site() + "/signing.key",
                                    common::FormatPrivateKey(key) + "\n");
  const std::string settings_path = cms.site() + "/site.json";
  auto text = common::os::ReadFile(settings_path);
  auto settings = common::json::Parse(text ? *text : "{}");
  common::json::Value doc = settings && settings->is_object() ? *settings
                                                              : common::json::Value::object();
  doc["signing_key"] = "signing.key";
  (void)common::os::WriteFileAtomic(settings_path, doc.dump(2));
}

void RequireSignatures(LauncherFixture& f, const common::PrivateKey& key) {
  common::Config config = *f.ctx->state.config();
  config.UpdatePublicKey = common::FormatPublicKey(common::PublicKeyOf(key));
  // Both the running state and the file, which a patch run reads again.
  f.ctx->state.setConfig(config);
  f.dir().Write("BrightfoldLauncher.json", common::ConfigToJson(config).dump(2));
}

std::string Served(StandInCms& cms, const std::string& path) {
  httplib::Client client("127.0.0.1", cms.port());
  auto res = client.Get(path.c_str());
  return res && res->status == 200 ? res->body : std::string();
}

std::vector<RefusedSignature> RefusedSignatures(const common::PrivateKey& other) {
  const std::string not_signed = "firma inválida: el documento no está firmado por la clave configurada";
  return {
      {"document changed by one byte",
       [](StandInCms& cms, const std::string& path) {
         // The first digit of the version, which keeps the document valid.
         std::string doc = Served(cms, path);
         size_t at = doc.find_first_of("0123456789", doc.find("\"version\""));
         if (at != std::string::npos) doc[at] = doc[at] == '9' ? '8' : static_cast<char>(doc[at] + 1);
         cms.Fault(path, "body=" + doc);
       },
       not_signed},
      {"signature by another key",
       [other](StandInCms& cms, const std::string& path) {
         auto signature = common::SignDocument(other, Served(cms, path));
         cms.Fault(path + ".sig", "body=" + (signature ? common::FormatSignature(*signature) : ""));
       },
       not_signed},
      {"signature missing",
       [](StandInCms& cms, const std::string& path) { cms.Fault(path + ".sig", "status=404"); },
       "manifest.json.sig respondió HTTP 404"},
      {"signature cut short",
       [](StandInCms& cms, const std::string& path) {
         cms.Fault(path + ".sig", "body=" + Served(cms, path + ".sig").substr(0, 40));
       },
       "firma mal formada o truncada: se espera la base64 de 64 bytes (r || s)"},
      {"signature truncated in transit",
       [](StandInCms& cms, const std::string& path) { cms.Fault(path + ".sig", "truncate=40"); },
       "firma no disponible: "},
  };
}

}  // namespace testing_support
