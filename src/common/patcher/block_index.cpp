/*
 * Encodes and decodes the block index's byte format. Encoding writes the header fields
 * little-endian in order, then every weak checksum, then the strong bytes as they are stored.
 * Decoding checks every header field and the total length before resizing anything, so a bad or
 * truncated body cannot cause a large allocation or a read past its end.
 */
#include "common/patcher/block_index.h"

#include <algorithm>
#include <limits>

#include "common/base/format.h"

namespace common {
namespace {

// Reads n bytes starting at at as a little-endian number. It does no bounds check, so callers
// check the data's length first.
uint64_t ReadLE(std::string_view data, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    v |= static_cast<uint64_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
  }
  return v;
}

void AppendLE(std::string& out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

Error Bad(std::string_view what) { return Errorf("índice de bloques: %s", what); }

}  // namespace

// For block 2 of a 5000-byte file in 2048-byte blocks, start is 4096 and the length is 904. The
// caller must pass a block below blocks().
int64_t BlockIndex::BlockLength(size_t block) const {
  const int64_t start = static_cast<int64_t>(block) * block_size;
  return std::min(block_size, file_size - start);
}

std::string EncodeBlockIndex(const BlockIndex& index) {
  std::string out;
  out.reserve(kBlockIndexHeaderSize + index.blocks() * (kWeakChecksumBytes + index.strong_bytes));
  out += kBlockIndexMagic;
  AppendLE(out, kBlockIndexVersion, 2);
  AppendLE(out, kWeakChecksumBytes, 1);
  AppendLE(out, static_cast<uint64_t>(index.strong_bytes), 1);
  AppendLE(out, static_cast<uint64_t>(index.block_size), 4);
  AppendLE(out, index.blocks(), 4);
  AppendLE(out, static_cast<uint64_t>(index.file_size), 8);
  out.append(reinterpret_cast<const char*>(index.file_sha256.data()), index.file_sha256.size());
  for (uint32_t w : index.weak) AppendLE(out, w, 4);
  out.append(reinterpret_cast<const char*>(index.strong.data()), index.strong.size());
  return out;
}

Result<BlockIndex> DecodeBlockIndex(std::string_view data) {
  if (data.size() < kBlockIndexHeaderSize) return Fail(Bad("cabecera incompleta"));
  if (data.substr(0, 4) != kBlockIndexMagic) return Fail(Bad("no es un índice"));
  if (ReadLE(data, 4, 2) != kBlockIndexVersion) {
    return Fail(Bad(Sprintf("versión %d no soportada", ReadLE(data, 4, 2))));
  }
  const uint64_t weak_bytes = ReadLE(data, 6, 1);
  const uint64_t strong_bytes = ReadLE(data, 7, 1);
  const uint64_t block_size = ReadLE(data, 8, 4);
  const uint64_t count = ReadLE(data, 12, 4);
  const uint64_t file_size = ReadLE(data, 16, 8);
  if (weak_bytes != kWeakChecksumBytes) return Fail(Bad("longitud de suma débil inválida"));
  if (strong_bytes < kMinStrongBytes || strong_bytes > kMaxStrongBytes) {
    return Fail(Bad("longitud de hash fuerte inválida"));
  }
  if (block_size < kMinIndexBlockSize || block_size > kMaxIndexBlockSize) {
    return Fail(Bad("tamaño de bloque inválido"));
  }
  if (file_size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Fail(Bad("tamaño de archivo inválido"));
  }
  // Without overflow: file_size is below 2^63 and block_size at least 1.
  const uint64_t want_count = file_size / block_size + (file_size % block_size != 0 ? 1 : 0);
  // For a 5000-byte file in 2048-byte blocks, only a count of 3 is accepted. An empty file needs a
  // count of 0.
  if (count != want_count) return Fail(Bad("número de bloques inválido"));
  if (count > static_cast<uint64_t>(kMaxIndexBlocks)) return Fail(Bad("demasiados bloques"));
  const uint64_t per_block = weak_bytes + strong_bytes;
  // count is at most 2^20 here and per_block at most 20, so the product cannot overflow. The
  // equality also refuses trailing bytes.
  if (data.size() != kBlockIndexHeaderSize + count * per_block) {
    return Fail(Bad("longitud inválida"));
  }

  BlockIndex index;
  index.file_size = static_cast<int64_t>(file_size);
  // The file's SHA-256 sits at offset 24, right after the 8-byte file size.
  std::copy_n(reinterpret_cast<const uint8_t*>(data.data()) + 24, 32, index.file_sha256.begin());
  index.block_size = static_cast<int64_t>(block_size);
  index.strong_bytes = static_cast<int>(strong_bytes);
  index.weak.resize(count);
  for (size_t i = 0; i < count; ++i) {
    index.weak[i] = static_cast<uint32_t>(ReadLE(data, kBlockIndexHeaderSize + 4 * i, 4));
  }
  // Strong hashes start after count 4-byte weak checksums. The length check makes the rest exactly
  // count times strong_bytes.
  const size_t strong_at = kBlockIndexHeaderSize + 4 * count;
  index.strong.assign(reinterpret_cast<const uint8_t*>(data.data()) + strong_at,
                      reinterpret_cast<const uint8_t*>(data.data()) + data.size());
  return index;
}

}  // namespace common
