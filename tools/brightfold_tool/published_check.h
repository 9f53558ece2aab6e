#pragma once
// What `cms check --manifests` finds of the documents a payload points at:
// the patch manifest and the launcher update manifest fetched and accepted
// exactly as a launcher would (signature included), and with deep, every
// file they name asked for its size on the host.

#include <string>
#include <vector>

#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/net/http.h"

namespace tool {

struct Finding {
  std::string subject;  // "patch manifest", a file's path, ...
  bool ok = true;
  std::string text;
};

struct PublishedCheckOptions {
  bool deep = false;        // HEAD every file as well
  bool show_progress = false;
};

// The findings in order: each manifest the payload enables, then with deep
// the files. config holds the address and the key that manifests must be
// signed with (none: they are taken unsigned, as the launcher does).
std::vector<Finding> CheckPublished(common::http::Client& client, const common::Config& config,
                                    const common::LauncherPayload& payload,
                                    const PublishedCheckOptions& options);

}  // namespace tool
