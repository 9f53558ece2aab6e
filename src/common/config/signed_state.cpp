/*
 * Keeps a JSON record of accepted signed documents: under highest_sequence, the highest sequence
 * seen per key text and kind, and under last_accepted, the last document accepted per kind. Each
 * operation first reads and form-checks the whole file through Read, which stands in an empty
 * schema-1 record when the file is absent and refuses a damaged one, telling the user to delete
 * it. Writers change one entry and rewrite the file atomically with two-space indentation.
 * CheckSignedDocument tests a document against the stored counters without writing, and
 * RecordSignedDocument then raises the counters for each signer, so a caller checks before
 * recording.
 */
#include "common/config/signed_state.h"

#include <algorithm>
#include <limits>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/os/file.h"

namespace common {
namespace {

constexpr std::string_view kHighest = "highest_sequence";
constexpr std::string_view kLastAccepted = "last_accepted";

// Why an entry of last_accepted is not of its form, or nothing.
std::optional<std::string> DocumentProblem(const json::Value& entry) {
  // True only when the member exists and is a string.
  auto text = [&](const char* member) {
    auto it = entry.find(member);
    return it != entry.end() && it->is_string();
  };
  if (!entry.is_object()) return "no es un objeto";
  auto sequence = entry.find("sequence");
  if (sequence == entry.end() || !sequence->is_number_unsigned()) {
    return "sequence no es un entero de 0 o más";
  }
  // The string check comes first, so get_ref is only reached on a string member.
  if (!text("expires") || !ParseUtcTime(entry["expires"].get_ref<const std::string&>())) {
    return "expires no es una fecha AAAA-MM-DDTHH:MM:SSZ";
  }
  if (!text("key") || !text("version")) return "falta key o version";
  return std::nullopt;
}

// Why a parsed file is not of the store's form, or nothing.
std::optional<std::string> FormProblem(const json::Value& doc) {
  // The schema must be the unsigned number 1, so a schema of 2 or -1 is refused.
  if (!doc.is_object()) return "no es un objeto JSON";
  auto schema = doc.find("schema");
  if (schema == doc.end() || !schema->is_number_unsigned() || schema->get<uint64_t>() != 1) {
    return "schema distinto de 1";
  }
  auto highest = doc.find(std::string(kHighest));
  if (highest == doc.end() || !highest->is_object()) return "falta highest_sequence";
  // Every key's value must be an object of unsigned sequences, including kinds this launcher does
  // not know.
  for (const auto& [key, kinds] : highest->items()) {
    if (!kinds.is_object()) return "highest_sequence." + key + " no es un objeto";
    for (const auto& [kind, sequence] : kinds.items()) {
      if (!sequence.is_number_unsigned()) {
        return "highest_sequence." + key + "." + kind + " no es un entero de 0 o más";
      }
    }
  }
  auto last = doc.find(std::string(kLastAccepted));
  // last_accepted is optional: a file written only by Accepted lacks it.
  if (last == doc.end()) return std::nullopt;
  if (!last->is_object()) return std::string(kLastAccepted) + " no es un objeto";
  // Only the kinds this launcher reads: a later one may keep others.
  for (SignedKind kind : {SignedKind::kPatchManifest, SignedKind::kLauncherUpdate}) {
    auto entry = last->find(std::string(SignedKindName(kind)));
    if (entry == last->end()) continue;
    if (auto problem = DocumentProblem(*entry)) {
      return std::string(kLastAccepted) + "." + std::string(SignedKindName(kind)) + " " + *problem;
    }
  }
  return std::nullopt;
}

json::Value DocumentJson(const AcceptedDocument& d) {
  return json::Value{{"key", d.key},
                     {"sequence", d.sequence},
                     {"expires", FormatUtcTime(d.expires)},
                     {"version", d.version}};
}

// Assumes a form-checked document, since highest_sequence is indexed without a check. A missing
// key or kind counts as 0, and a stored value above the int64 maximum, such as 2^63, saturates to
// that maximum.
int64_t StoredSequence(const json::Value& doc, const std::string& key, SignedKind kind) {
  const json::Value& highest = doc[std::string(kHighest)];
  auto entry = highest.find(key);
  if (entry == highest.end()) return 0;
  auto sequence = entry->find(std::string(SignedKindName(kind)));
  if (sequence == entry->end()) return 0;
  const uint64_t n = sequence->get<uint64_t>();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  return n > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(n);
}

}  // namespace

// An absent file yields an empty schema-1 record in memory only; nothing is written until Accepted
// or Remember saves.
Result<json::Value> SignedStateFile::Read() const {
  auto text = os::ReadFile(path_);
  if (!text) {
    if (text.error().IsNotFound()) {
      json::Value empty = json::Value::object();
      empty["schema"] = 1;
      empty[std::string(kHighest)] = json::Value::object();
      return empty;
    }
    return Fail(Errorf("no se pudo leer el registro de documentos firmados: %w", text.error()));
  }
  auto doc = json::Parse(StripUtf8Bom(*text));
  std::optional<Error> problem;
  if (!doc) {
    problem = doc.error();
  } else if (auto form = FormProblem(*doc)) {
    problem = Error(*form);
  }
  if (problem) {
    return Fail(Errorf(
        "el registro de documentos firmados %s está dañado (%w); bórralo y vuelve a intentarlo",
        path_, *problem));
  }
  return std::move(*doc);
}

Result<int64_t> SignedStateFile::Highest(const PublicKey& key, SignedKind kind) {
  auto doc = Read();
  if (!doc) return Fail(doc.error());
  return StoredSequence(*doc, FormatPublicKey(key), kind);
}

// Counters only rise: with 5 stored, a sequence of 5 or 4 returns success without writing, while 7
// rewrites the file with 7.
Status SignedStateFile::Accepted(const PublicKey& key, SignedKind kind, int64_t sequence) {
  auto doc = Read();
  if (!doc) return Fail(doc.error());
  const std::string key_text = FormatPublicKey(key);
  if (sequence <= StoredSequence(*doc, key_text, kind)) return {};
  (*doc)[std::string(kHighest)][key_text][std::string(SignedKindName(kind))] = sequence;
  if (auto st = os::WriteFileAtomic(path_, doc->dump(2) + "\n"); !st) {
    return Fail(Errorf("no se pudo guardar el registro de documentos firmados: %w", st.error()));
  }
  return {};
}

// An entry identical to the stored one for the kind returns early, so remembering the same
// document again does not rewrite the file.
Status SignedStateFile::Remember(const PublicKey& key, const SignedFacts& facts,
                                 std::string_view version) {
  auto doc = Read();
  if (!doc) return Fail(doc.error());
  const json::Value entry =
      DocumentJson({FormatPublicKey(key), facts.sequence, facts.expires, std::string(version)});
  json::Value& last = (*doc)[std::string(kLastAccepted)];
  const std::string kind(SignedKindName(facts.kind));
  if (last.is_object() && last.contains(kind) && last[kind] == entry) return {};
  last[kind] = entry;
  if (auto st = os::WriteFileAtomic(path_, doc->dump(2) + "\n"); !st) {
    return Fail(Errorf("no se pudo guardar el registro de documentos firmados: %w", st.error()));
  }
  return {};
}

// A missing last_accepted, or no entry for kind, gives an empty optional rather than an error.
Result<std::optional<AcceptedDocument>> SignedStateFile::LastAccepted(SignedKind kind) const {
  auto doc = Read();
  if (!doc) return Fail(doc.error());
  auto last = doc->find(std::string(kLastAccepted));
  if (last == doc->end()) return std::optional<AcceptedDocument>();
  auto entry = last->find(std::string(SignedKindName(kind)));
  if (entry == last->end()) return std::optional<AcceptedDocument>();
  // Read checked the form.
  AcceptedDocument d;
  d.key = (*entry)["key"].get<std::string>();
  const uint64_t n = (*entry)["sequence"].get<uint64_t>();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Same saturation as StoredSequence for sequences past the int64 maximum.
  d.sequence = n > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(n);
  d.expires = *ParseUtcTime((*entry)["expires"].get_ref<const std::string&>());
  d.version = (*entry)["version"].get<std::string>();
  return std::optional<AcceptedDocument>(std::move(d));
}

// Order: signature against keys, kind, sequence, expiry. The sequence is compared with the highest
// recorded under any configured key, not just the signers: with A at 4 and B at 9 the bar is 9.
// Any store failure aborts the check, and nothing is recorded here.
Result<OpenedDocument> CheckSignedDocument(std::string_view text, std::span<const PublicKey> keys,
                                           SignedKind kind, SignedSequenceStore& store,
                                           UtcTime now) {
  auto opened = OpenSignedDocument(text, keys);
  if (!opened) return Fail(opened.error());
  if (auto st = CheckSignedKind(opened->facts, kind); !st) return Fail(st.error());
  int64_t highest = 0;
  for (const PublicKey& key : keys) {
    auto recorded = store.Highest(key, kind);
    if (!recorded) return Fail(recorded.error());
    highest = std::max(highest, *recorded);
  }
  if (auto st = CheckSignedSequence(opened->facts, highest); !st) return Fail(st.error());
  if (auto st = CheckSignedExpiry(opened->facts, now); !st) return Fail(st.error());
  return opened;
}

// Raises the counter under every key that signed; the first failing write stops the loop, leaving
// earlier signers already recorded.
Status RecordSignedDocument(SignedSequenceStore& store, SignedKind kind,
                            const OpenedDocument& document) {
  for (const PublicKey& key : document.signers) {
    if (auto st = store.Accepted(key, kind, document.facts.sequence); !st) return st;
  }
  return {};
}

}  // namespace common
