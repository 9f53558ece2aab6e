/*
 * Derives the ".sig" address from the document's address, fetches it with the document's own
 * request and checks it against the key. CheckDocumentSignature only fetches, so a signature
 * already at hand goes through the same CheckSignatureText parse and verification.
 */
#include "common/net/signed_fetch.h"

#include "common/base/format.h"
#include "common/base/url.h"
#include "common/net/http_fetch.h"

namespace common::http {

std::string SignatureURL(std::string_view url) {
  // The fragment is cut before the '?' is looked for, so a '?' inside a fragment never splits the
  // path: "a#x?y" gives "a" plus the suffix.
  url = url.substr(0, url.find('#'));
  size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url) + std::string(kSignatureSuffix);
  return std::string(url.substr(0, query)) + std::string(kSignatureSuffix) +
         std::string(url.substr(query));
}

Status CheckDocumentSignature(Client& client, const Request& request, std::string_view document,
                              const PublicKey& key) {
  // A copy, so every other field of the document's request is kept and only the address changes.
  Request signature_request = request;
  signature_request.url = SignatureURL(request.url);
  auto fetched = FetchBody(client, signature_request, kSignatureBodyLimit);
  if (!fetched) return Fail(Errorf("firma no disponible: %w", fetched.error()));
  // A non-success body, such as an error page, is never parsed as a signature.
  if (!IsSuccessStatus(fetched->status)) {
    return Fail(Errorf("firma no disponible: %s respondió HTTP %d",
                       url::RedactedURL(signature_request.url), fetched->status));
  }
  return CheckSignatureText(fetched->body, document, key);
}

Status CheckSignatureText(std::string_view signature_text, std::string_view document,
                          const PublicKey& key) {
  auto signature = ParseSignature(signature_text);
  if (!signature) return Fail(signature.error());
  if (!VerifyDocument(key, document, *signature)) {
    return Fail(Error("firma inválida: el documento no está firmado por la clave configurada"));
  }
  return {};
}

}  // namespace common::http
