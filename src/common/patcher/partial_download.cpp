#include "common/patcher/partial_download.h"

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

// The code of Finish's checks, as the stop's and the refused ranges' have
// theirs (download.cpp, byte_ranges.cpp).
std::error_code MismatchCode() { return std::make_error_code(std::errc::bad_message); }

Error MismatchError(std::string message) { return Error(std::move(message), nullptr, MismatchCode()); }

}  // namespace

namespace {

constexpr json::RecordField<PartialRecord> kPartialRecordFields[] = {
    json::Member<&PartialRecord::Size>("size"),
    json::Member<&PartialRecord::SHA256>("sha256"),
    json::Member<&PartialRecord::Validator>("validator"),
};

}  // namespace

Status DecodeJson(const json::Value& v, PartialRecord& r, std::string_view ctx) {
  return json::DecodeRecord(v, "PartialRecord", ctx, kPartialRecordFields, r);
}

std::string EncodePartialRecord(const PartialRecord& record) {
  return json::EncodeRecord(record, kPartialRecordFields).dump() + "\n";
}

Result<PartialRecord> DecodePartialRecord(std::string_view text) {
  PartialRecord record;
  record.Size = -1;
  if (auto st = json::DecodeText(text, record); !st) return Fail(st.error());
  return record;
}

bool PartialBelongsTo(const PartialRecord& record, const PatchFile& entry, int64_t kept) {
  return record.Size == entry.Size && EqualFoldAscii(record.SHA256, entry.SHA256) &&
         IsSHA256Hex(record.SHA256) && kept > 0 && kept <= entry.Size;
}

PartialDownload::PartialDownload(std::string target, PatchFile entry,
                                 std::function<void(int64_t)> progress)
    : tmp_(target + std::string(kPatchTempSuffix)),
      record_(target + std::string(kPatchPartialSuffix)),
      entry_(std::move(entry)),
      progress_(std::move(progress)) {}

Result<int64_t> PartialDownload::Adopt() {
  Discard();  // nothing of this object's own is open yet; clears its state
  auto text = os::ReadFile(record_);
  auto record = text ? DecodePartialRecord(*text) : Result<PartialRecord>(Fail(text.error()));
  auto info = os::Stat(tmp_);
  if (!record || !info || info->is_dir || info->size == 0 ||
      !PartialBelongsTo(*record, entry_, info->size)) {
    // Not this entry's, or nothing worth keeping: the next attempt starts
    // at byte 0.
    if (!info || !info->is_dir) (void)os::Remove(tmp_);
    (void)os::Remove(record_);
    return int64_t{0};
  }
  NewWriter();
  if (auto st = writer_->Reopen(info->size, /*rehash=*/true); !st) {
    Discard();
    return int64_t{0};
  }
  open_ = true;
  exists_ = true;
  bytes_ = info->size;
  validator_ = record->Validator;
  return bytes_;
}

void PartialDownload::NewWriter() {
  written_ = 0;
  writer_.emplace(tmp_, kPatchDownloadBufferSize, [this](int64_t n) {
    written_ += n;
    if (progress_) progress_(written_);
  });
}

Status PartialDownload::WriteRecord() {
  // Written plainly, without a sync: a record torn by a power cut does not
  // decode, and its file is then started over.
  auto f = os::File::Create(record_);
  if (!f) return Fail(f.error());
  if (auto st = f->Write(EncodePartialRecord({entry_.Size, entry_.SHA256, validator_})); !st) {
    return st;
  }
  return f->Close();
}

Status PartialDownload::Open() {
  if (open_) return {};
  if (exists_ && bytes_ > 0) {
    if (auto st = writer_->Reopen(bytes_, /*rehash=*/false); !st) {
      Discard();
      return st;
    }
    open_ = true;
    return {};
  }
  // The record first: a file on disk always has one beside it.
  if (auto st = os::MakeDirs(os::DirName(tmp_)); !st) return st;
  // A folder at either name (what a manifest that used it as a folder
  // left) is said as such rather than as the system's failure to open it.
  for (const std::string* name : {&record_, &tmp_}) {
    if (auto room = os::RemoveFolderInTheWay(*name); !room) return Fail(room.error());
  }
  if (auto st = WriteRecord(); !st) {
    (void)os::Remove(record_);
    return st;
  }
  NewWriter();
  if (auto st = writer_->Open(); !st) {
    (void)os::Remove(record_);
    writer_.reset();
    return st;
  }
  open_ = true;
  exists_ = true;
  bytes_ = 0;
  return {};
}

Status PartialDownload::SetValidator(std::string_view validator) {
  if (validator == validator_) return {};
  validator_ = std::string(validator);
  if (!exists_) return {};
  return WriteRecord();
}

Status PartialDownload::Restart() {
  if (!open_) {
    if (auto st = Open(); !st) return st;
  }
  if (auto st = writer_->Restart(); !st) {
    Discard();
    return st;
  }
  bytes_ = 0;
  written_ = 0;
  return {};
}

Status PartialDownload::Add(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > entry_.Size - bytes_) {
    spoiled_ = true;
    return Fail(Error("descarga mayor al tamaño del manifest"));
  }
  if (auto st = writer_->Add(bytes); !st) {
    // A failed write (a full disk) leaves the file's end unknown.
    spoiled_ = true;
    return st;
  }
  bytes_ += static_cast<int64_t>(bytes.size());
  return {};
}

void PartialDownload::Keep() {
  if (finished_) {
    // Without its record the file is still whole; only a later run could
    // not take it over.
    if (WriteRecord()) {
      finished_ = false;
      exists_ = true;
    } else {
      (void)os::Remove(record_);
    }
    return;
  }
  if (spoiled_) {
    Discard();
    return;
  }
  if (!open_) return;
  open_ = false;
  // What cannot be written out would leave the file shorter than its count.
  if (!writer_->Finish(/*sync=*/false)) Discard();
}

Status PartialDownload::Finish() {
  if (!open_) {
    if (auto st = Open(); !st) return st;
  }
  open_ = false;
  if (auto st = writer_->Finish(/*sync=*/false); !st) {
    Discard();
    return st;
  }
  if (bytes_ != entry_.Size) {
    const int64_t got = bytes_;
    Discard();
    return Fail(MismatchError(Sprintf("tamaño inválido: %d != %d", got, entry_.Size)));
  }
  if (!EqualFoldAscii(writer_->DigestHex(), entry_.SHA256)) {
    Discard();
    return Fail(MismatchError("SHA-256 inválido"));
  }
  (void)os::Remove(record_);
  exists_ = false;
  finished_ = true;
  writer_.reset();
  return {};
}

void PartialDownload::Discard() {
  if (writer_) writer_->Discard();
  writer_.reset();
  if (exists_ || finished_) {
    (void)os::Remove(tmp_);
    (void)os::Remove(record_);
  }
  finished_ = false;
  open_ = false;
  exists_ = false;
  bytes_ = 0;
  written_ = 0;
  spoiled_ = false;
  validator_.clear();
}

bool IsContentMismatch(const Error& e) { return e.code() == MismatchCode(); }

}  // namespace common
