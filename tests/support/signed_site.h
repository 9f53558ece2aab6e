#pragma once
// Signed updates end to end: a stand-in CMS that signs what it generates,
// a launcher that requires those signatures, and the ways a signed document
// can reach it that it must refuse.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/base/json_fwd.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "support/launcher_fixture.h"
#include "support/stand_in_cms.h"

namespace testing_support {

// A fresh key; the test stops (std::abort) when the platform cannot make
// one, since every signed test would fail for that one reason.
common::PrivateKey NewSigningKey();

// Changes the site.json of cms's site copy (an empty object when missing).
void EditSiteSettings(StandInCms& cms, const std::function<void(common::json::Value&)>& change);

// Makes cms sign its manifests with key from now on: the key file goes into
// the site copy and site.json names it, its other settings kept.
void SignSite(StandInCms& cms, const common::PrivateKey& key);

// The sequence cms signs with from now on (site.json "signed_sequence").
void SetSignedSequence(StandInCms& cms, int64_t sequence);

// The launcher of f accepts only manifests signed by key: its configuration
// file and its current configuration hold the public key.
void RequireSignatures(LauncherFixture& f, const common::PrivateKey& key);

// The body cms serves at path now (empty when the request fails).
std::string Served(StandInCms& cms, const std::string& path);

// The signed document served, signed again by key with its facts as change
// leaves them (the same document when change does nothing).
std::string Resigned(const std::string& served, const common::PrivateKey& key,
                     const std::function<void(common::SignedFacts&)>& change);

// A way for a signed document to reach the launcher that it must refuse,
// set up as a fault on the document's path of a site signing with key.
struct RefusedDocument {
  std::string name;
  std::function<void(StandInCms& cms, const std::string& document_path)> setup;
  std::string message;  // part of the refusal, after the fetch's own prefix
};

// A byte of the body or of each signed member changed, a document signed by
// other, the other kind of document, an expired one, the plain document (the
// detached form), the signature moved first, added twice, and cut short.
std::vector<RefusedDocument> RefusedDocuments(const common::PrivateKey& key,
                                              const common::PrivateKey& other);

}  // namespace testing_support
