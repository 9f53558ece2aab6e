#include "config_keys.h"

namespace tool {

common::json::Value ConfigWithEveryKey(const common::Config& config) {
  common::json::Value out = common::ConfigToJson(config);
  // Set again below, in this order, whichever of them it wrote.
  for (const char* key : {"update_public_key", "verify_cache", "download_connections"}) {
    out.erase(key);
  }
  // One key as a text, as a launcher configuration holds it; several as a list.
  if (config.UpdatePublicKeys.size() == 1) {
    out["update_public_key"] = config.UpdatePublicKeys[0];
  } else if (config.UpdatePublicKeys.empty()) {
    out["update_public_key"] = "";
  } else {
    out["update_public_key"] = config.UpdatePublicKeys;
  }
  out["verify_cache"] = config.VerifyCache;
  out["download_connections"] = config.DownloadConnections;
  return out;
}

}  // namespace tool
