#pragma once
// What a reader of signed documents remembers of those it accepted: per
// public key and per kind, the highest sequence, and (the launcher) the last
// document of each kind it accepted. The launcher keeps it in a file beside
// its executable; brightfold-tool, which keeps nothing, starts from a floor
// its operator gives.
//
// A reader holding several keys (a realm moving to a new key) records an
// accepted document's sequence under every held key that signed it, and
// refuses a sequence below the highest recorded under any key it holds,
// whichever keys signed the document: sequences rise across keys (the
// default is the signing time), so an old document signed by one key is
// still refused after newer ones by another, and a later build that holds
// only some of the keys still knows what every one of them accepted.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/base/launcher_owned_files.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/base/utc_time.h"

namespace common {

class SignedSequenceStore {
 public:
  virtual ~SignedSequenceStore() = default;
  // The highest sequence accepted so far for key and kind; 0 when none.
  virtual Result<int64_t> Highest(const PublicKey& key, SignedKind kind) = 0;
  // Called once a document of kind signed by key was accepted and decoded,
  // before anything acts on it.
  virtual Status Accepted(const PublicKey& key, SignedKind kind, int64_t sequence) = 0;
  // Called right after Accepted with the document's facts and its "version":
  // a store that keeps the last accepted document of each kind records it.
  // Nothing by default.
  virtual Status Remember(const PublicKey& key, const SignedFacts& facts,
                          std::string_view version) {
    (void)key, (void)facts, (void)version;
    return {};
  }
};

// The last signed document of a kind that the launcher accepted: what bounds
// play on the client it installed (it expires), and what a check of that
// client against it needs.
struct AcceptedDocument {
  std::string key;  // FormatPublicKey of the key that signed it
  int64_t sequence = 0;
  UtcTime expires{};
  std::string version;  // the document's "version"

  bool operator==(const AcceptedDocument&) const = default;
};

// The launcher's store, a JSON file (InstallLayout::SignedState):
//   {"schema": 1, "highest_sequence": {"<public key text>":
//     {"patch-manifest": 20260207120000, "launcher-update": 20260207120000}},
//    "last_accepted": {"patch-manifest": {"key": "<public key text>",
//     "sequence": 20260207120000, "expires": "2026-03-09T12:00:00Z",
//     "version": "2026.12.2"}, "launcher-update": {...}}}
// "last_accepted" came later: launchers from before it ignore it and keep it
// when they write the file, and a file without it (or without a kind in it)
// names no last document of that kind. A missing file is a launcher that
// accepted nothing yet. A file that is not
// of that form fails every call (so every signed document is refused) rather
// than counting as missing: damage cannot be told from tampering, and
// starting again from 0 would take again every document it had refused. The
// player deleting it is that restart, decided by a person, and the expiry of
// the documents still bounds how old a document it lets through can be.
class SignedStateFile final : public SignedSequenceStore {
 public:
  explicit SignedStateFile(std::string path) : path_(std::move(path)) {}

  // Errors: "no se pudo leer el registro de documentos firmados: %w" and
  // "el registro de documentos firmados %s está dañado (%w); bórralo y
  // vuelve a intentarlo" (the path, the reason).
  Result<int64_t> Highest(const PublicKey& key, SignedKind kind) override;
  // Writes the file again (WriteFileAtomic, other keys and kinds kept) only
  // when sequence is higher than the one stored: the same document fetched on
  // every run costs no write. Highest's errors, and "no se pudo guardar el
  // registro de documentos firmados: %w".
  Status Accepted(const PublicKey& key, SignedKind kind, int64_t sequence) override;
  // Records the document as the last one of its kind (written only when it
  // differs from the one recorded). Highest's errors, and the one of saving.
  Status Remember(const PublicKey& key, const SignedFacts& facts,
                  std::string_view version) override;
  // The last document of kind recorded, nullopt when none is. Highest's
  // errors.
  Result<std::optional<AcceptedDocument>> LastAccepted(SignedKind kind) const;

 private:
  Result<json::Value> Read() const;

  std::string path_;
};

// No memory: every sequence from floor up is taken. Remembers the last
// sequence it was told was accepted, for a tool to show.
class SequenceFloor final : public SignedSequenceStore {
 public:
  explicit SequenceFloor(int64_t floor = 0) : floor_(floor) {}

  Result<int64_t> Highest(const PublicKey&, SignedKind) override { return floor_; }
  Status Accepted(const PublicKey&, SignedKind, int64_t sequence) override {
    last_accepted_ = sequence;
    return {};
  }
  int64_t last_accepted() const { return last_accepted_; }

 private:
  int64_t floor_;
  int64_t last_accepted_ = 0;
};

// A reader's whole check of a signed document that must be of kind:
// OpenSignedDocument with keys (those the reader holds), then
// CheckSignedKind, CheckSignedSequence against the highest store holds for
// kind under any of keys (its errors too), and CheckSignedExpiry at now.
// Records nothing: the caller decodes the document and then records it with
// RecordSignedDocument.
Result<OpenedDocument> CheckSignedDocument(std::string_view text, std::span<const PublicKey> keys,
                                           SignedKind kind, SignedSequenceStore& store,
                                           UtcTime now);

// Tells store that document, of kind, was accepted: its sequence under each
// of its signers. store's errors.
Status RecordSignedDocument(SignedSequenceStore& store, SignedKind kind,
                            const OpenedDocument& document);

}  // namespace common
