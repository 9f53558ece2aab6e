#pragma once
// Signed updates end to end: a stand-in CMS that signs what it generates,
// and a launcher that requires those signatures.

#include <functional>
#include <string>
#include <vector>

#include "common/base/signature.h"
#include "support/launcher_fixture.h"
#include "support/stand_in_cms.h"

namespace testing_support {

// A fresh key; the test stops (std::abort) when the platform cannot make
// one, since every signed test would fail for that one reason.
common::PrivateKey NewSigningKey();

// Makes cms sign its manifests with key from now on: the key file goes into
// the site copy and site.json names it, its other settings kept. A site.json
// written afterwards must call this again.
void SignSite(StandInCms& cms, const common::PrivateKey& key);

// The launcher of f accepts only manifests signed by key: its configuration
// file and its current configuration hold the public key.
void RequireSignatures(LauncherFixture& f, const common::PrivateKey& key);

// The body cms serves at path now (empty when the request fails).
std::string Served(StandInCms& cms, const std::string& path);

// A way for a signed document to reach the launcher without a valid
// signature, set up as faults on the document's path and its ".sig".
struct RefusedSignature {
  std::string name;
  std::function<void(StandInCms& cms, const std::string& document_path)> setup;
  std::string message;  // part of the refusal, after the fetch's own prefix
};

// A changed document, a signature by other, a missing, a cut and a
// truncated-in-transit signature.
std::vector<RefusedSignature> RefusedSignatures(const common::PrivateKey& other);

}  // namespace testing_support
