#include "support/signed_site.h"

#include <chrono>
#include <cstdlib>

#include <httplib.h>

#include "common/base/json.h"
#include "common/os/file.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// The document with the byte after the first occurrence of marker changed
// to another character of the same class, so that it stays valid JSON.
std::string ChangedAfter(std::string doc, const std::string& marker) {
  // A missing marker leaves the document unchanged. Example: after "version": " a '1' becomes '2'
  // and a '9' becomes '8'; any non-digit becomes 'a', or 'b' when it already is 'a'.
  size_t at = doc.find(marker);
  if (at == std::string::npos) return doc;
  at += marker.size();
  char& c = doc[at];
  if (c >= '0' && c <= '9') {
    c = c == '9' ? '8' : static_cast<char>(c + 1);
  } else {
    c = c == 'a' ? 'b' : 'a';
  }
  return doc;
}

}  // namespace

common::PrivateKey NewSigningKey() {
  auto key = common::GeneratePrivateKey();
  if (!key) std::abort();
  return *key;
}

void EditSiteSettings(StandInCms& cms, const std::function<void(common::json::Value&)>& change) {
  cms.EditJson("site.json", change);
}

// The key file is written before site.json names it, so the settings never point at a file not yet
// written; the write's result is ignored.
void SignSite(StandInCms& cms, const common::PrivateKey& key) {
  (void)common::os::WriteFileAtomic(cms.site() + "/signing.key",
                                    common::FormatPrivateKey(key) + "\n");
  EditSiteSettings(cms, [](common::json::Value& s) { s["signing_key"] = "signing.key"; });
}

void SetSignedSequence(StandInCms& cms, int64_t sequence) {
  EditSiteSettings(cms, [sequence](common::json::Value& s) { s["signed_sequence"] = sequence; });
}

void RequireSignatures(LauncherFixture& f, const common::PrivateKey& key) {
  // Copies the current configuration so only the key list changes; any keys already there are
  // replaced by this one.
  common::Config config = *f.ctx->state.config();
  config.UpdatePublicKeys = {common::FormatPublicKey(common::PublicKeyOf(key))};
  // Both the running state and the file, which a patch run reads again.
  f.ctx->state.setConfig(config);
  f.dir().Write("BrightfoldLauncher.json", common::EncodeJson(config).dump(2));
}

std::string Served(StandInCms& cms, const std::string& path) {
  httplib::Client client("127.0.0.1", cms.port());
  auto res = client.Get(path.c_str());
  return res && res->status == 200 ? res->body : std::string();
}

std::string Resigned(const std::string& served, const common::PrivateKey& key,
                     const std::function<void(common::SignedFacts&)>& change) {
  // The facts come from the parsed document and the plain text from removing its signed members;
  // if either fails, the result is an explanatory string rather than a document.
  auto doc = common::json::Parse(served);
  auto facts = doc ? common::DecodeSignedFacts(*doc)
                   : common::Result<common::SignedFacts>(common::Fail(doc.error()));
  auto plain = common::RemoveSignedMembers(served);
  if (!facts || !plain) return "not a signed document: " + served;
  change(*facts);
  auto text = common::SignDocumentAs(key, *plain, *facts);
  return text ? *text : text.error().message();
}

std::vector<RefusedDocument> RefusedDocuments(const common::PrivateKey& key,
                                              const common::PrivateKey& other) {
  const std::string not_signed =
      "firma inválida: el documento no está firmado por la clave configurada";
  // Each case serves, at the document's path, a changed copy of what the
  // site serves there.
  auto serving = [](std::function<std::string(const std::string&)> change) {
    return [change](StandInCms& cms, const std::string& path) {
      // Served runs when setup is called, not when the list is built, so each case starts from the
      // body the site serves at that moment.
      cms.Fault(path, "body=" + change(Served(cms, path)));
    };
  };
  return {
      {"a byte of the body changed",
       serving([](const std::string& doc) { return ChangedAfter(doc, "\"version\": \""); }),
       not_signed},
      {"signed_kind changed",
       serving([](const std::string& doc) { return ChangedAfter(doc, "\"signed_kind\": \""); }),
       not_signed},
      {"signed_sequence changed",
       serving([](const std::string& doc) { return ChangedAfter(doc, "\"signed_sequence\": "); }),
       not_signed},
      {"signed_expires changed",
       serving([](const std::string& doc) { return ChangedAfter(doc, "\"signed_expires\": \""); }),
       not_signed},
      {"signed by another key",
       serving([other](const std::string& doc) { return Resigned(doc, other, [](auto&) {}); }),
       not_signed},
      {"the other kind of document",
       serving([key](const std::string& doc) {
         return Resigned(doc, key, [](common::SignedFacts& f) {
           f.kind = f.kind == common::SignedKind::kPatchManifest
                        ? common::SignedKind::kLauncherUpdate
                        : common::SignedKind::kPatchManifest;
         });
       }),
       "el documento firmado es un "},
      {"expired",
       serving([key](const std::string& doc) {
         return Resigned(doc, key,
                         [](common::SignedFacts& f) { f.expires = common::UtcNow() - 1h; });
       }),
       "el documento firmado caducó el "},
      {"the plain document, as signed in the detached form",
       serving([](const std::string& doc) {
         auto plain = common::RemoveSignedMembers(doc);
         return plain ? *plain : doc;
       }),
       std::string(common::kNoEmbeddedSignatureMessage)},
      {"the signature moved first",
       serving([](const std::string& doc) {
         // Assuming the signature is the last member, at + 4 skips the comma, newline and two
         // spaces, and the length drops the final newline, brace and newline. That member then
         // goes before the others, whose text doc.substr(1, at - 1) takes without the opening
         // brace.
         const size_t at = doc.rfind(",\n  \"signature\": \"");
         if (at == std::string::npos) return doc;
         const std::string member = doc.substr(at + 4, doc.size() - at - 7);
         return "{\n  " + member + "," + doc.substr(1, at - 1) + "\n}\n";
       }),
       "firma embebida mal formada: "},
      {"the signature added twice",
       serving([](const std::string& doc) {
         const size_t at = doc.rfind(",\n  \"signature\": \"");
         if (at == std::string::npos) return doc;
         // Drops the closing newline, brace and newline, then appends the signature member again
         // with that ending, giving two signature members.
         return doc.substr(0, doc.size() - 3) + doc.substr(at);
       }),
       not_signed},
      {"the signature cut short",
       serving([](const std::string& doc) {
         const size_t at = doc.rfind(",\n  \"signature\": \"");
         if (at == std::string::npos) return doc;
         // Keeps 18 characters from the comma through the opening quote of the value, plus 40
         // characters of the value, then closes the string and the object.
         return doc.substr(0, at + 18 + 40) + "\"\n}\n";
       }),
       "firma mal formada o truncada"},
  };
}

}  // namespace testing_support
