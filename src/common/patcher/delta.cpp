/*
 * Fetches and checks a file's block index, then turns a local old copy of the file into a build
 * plan. FetchBlockIndex validates the manifest's reference before any request is made. It can ask
 * for the index as two touching byte ranges to learn how the server answers multi-range requests.
 * It accepts the body only if its size, SHA-256, format and described file all match the manifest.
 * PlanDelta scans the local file with a BlockMatcher and fails when no local byte would be reused.
 */
#include "common/patcher/delta.h"

#include <optional>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/net/byte_ranges.h"
#include "common/net/http_fetch.h"
#include "common/os/file.h"
#include "common/patcher/block_match.h"
#include "common/patcher/download.h"
#include "common/patcher/file_url.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

Error IndexError(const Error& cause) { return Errorf("índice de bloques: %w", cause); }

}  // namespace

Result<std::string> BlockIndexURL(std::string_view api_url, std::string_view files_base_url,
                                  const PatchFile& file) {
  auto address =
      ResolvePatchFileURL(api_url, files_base_url, file.Path + std::string(kBlockIndexSuffix));
  if (!address) return Fail(address.error());
  return AddPatchCacheKey(*address, file.BlockIndex ? file.BlockIndex->SHA256 : "");
}

Result<BlockIndex> FetchBlockIndex(http::Client& client, std::string_view url,
                                   const PatchFile& file, int64_t& received,
                                   IndexRangeAnswer* asked) {
  const PatchBlockIndexRef* ref = file.BlockIndex ? &*file.BlockIndex : nullptr;
  // Checked before anything is allocated for the body.
  if (ref == nullptr || ref->Size < static_cast<int64_t>(kBlockIndexHeaderSize) ||
      ref->Size > kMaxBlockIndexSize || !IsSHA256Hex(ref->SHA256)) {
    return Fail(Error("índice de bloques inválido en el manifest"));
  }
  // Set up front so that an early failure reports kNotAsked. It is later set to what the server
  // actually answered.
  if (asked != nullptr) *asked = IndexRangeAnswer::kNotAsked;
  std::string body;
  // The first answer's status, and its reader when it is a 206 to the two
  // ranges.
  int status = 0;
  std::optional<http::RangeBodyReader> ranges;
  std::optional<Error> refused;
  http::ResponseHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) {
    status = head.status;
    // With ranges asked, a 206 goes through a RangeBodyReader that expects the whole [0, Size)
    // back. A reader that cannot be made from the head marks the answer refused and stops the
    // response.
    if (asked != nullptr && head.status == 206) {
      auto reader = http::RangeBodyReader::ForHead(head, {{0, ref->Size}}, ref->Size);
      if (!reader) {
        refused = reader.error();
        return false;
      }
      ranges.emplace(std::move(*reader));
    } else if (!http::IsSuccessStatus(head.status)) {
      return false;
    }
    // Size is bounded by kMaxBlockIndexSize, so this reservation is bounded too.
    body.reserve(static_cast<size_t>(ref->Size));
    return true;
  };
  auto keep = [&](std::string_view piece) -> Status {
    // Refuses a piece that would grow the body past the manifest size. It is written as a
    // subtraction so that no sum can overflow.
    if (static_cast<int64_t>(piece.size()) > ref->Size - static_cast<int64_t>(body.size())) {
      return Fail(Error("índice de bloques mayor al tamaño del manifest"));
    }
    body.append(piece);
    return {};
  };
  handler.on_chunk = [&](std::string_view piece) -> Result<http::Flow> {
    received += static_cast<int64_t>(piece.size());
    // received counts the bytes as delivered in chunks, including any multipart framing.
    Status st = ranges ? ranges->Feed(piece, [&](int64_t, std::string_view b) { return keep(b); })
                       : keep(piece);
    if (!st) {
      // Only range-format failures mark the answer refused. A body that is too long stays a plain
      // error.
      if (ranges && http::IsRangeRefused(st.error())) refused = st.error();
      return Fail(st.error());
    }
    // Stops reading once the range reader reports that it has ended.
    return ranges && ranges->Ended() ? http::Flow::kStop : http::Flow::kContinue;
  };
  http::Request request{std::string(url),
                        {{"User-Agent", LauncherUserAgent()}, {"Cache-Control", "no-cache"}}};
  if (asked != nullptr) {
    // "bytes=0-(h-1),h-": touching, so that nothing is left out.
    const int64_t half = ref->Size / 2;
    // For a 1000-byte index this sends bytes=0-499,500-.
    request.headers.push_back({"Range", Sprintf("bytes=0-%d,%d-", half - 1, half)});
  }
  auto head = client.Get(request, handler);
  if (ranges && head && !refused) {
    if (auto st = ranges->Finish(); !st) refused = st.error();
  }
  if (asked != nullptr && (refused || status == 416)) {
    // Nothing learnt; the index as everyone gets it.
    return FetchBlockIndex(client, url, file, received, nullptr);
  }
  if (!head) return Fail(IndexError(head.error()));
  if (!http::IsSuccessStatus(head->status)) {
    // Reports the URL after redirects when the client gives one.
    std::string where = head->final_url.empty() ? std::string(url) : head->final_url;
    return Fail(Errorf("índice de bloques: HTTP %d en %s", head->status, where));
  }
  if (asked != nullptr) {
    *asked = head->status == 206 ? IndexRangeAnswer::kBothRanges : IndexRangeAnswer::kWhole;
  }
  // keep stops the body from exceeding Size, so only a short body is caught here.
  if (static_cast<int64_t>(body.size()) != ref->Size) {
    return Fail(Errorf("índice de bloques: tamaño inválido: %d != %d", body.size(), ref->Size));
  }
  if (!EqualFoldAscii(Sha256Hex(body), ref->SHA256)) {
    return Fail(Error("índice de bloques: SHA-256 inválido"));
  }
  auto index = DecodeBlockIndex(body);
  if (!index) return Fail(index.error());
  // The index must describe exactly the file the manifest lists, by size and by SHA-256, with the
  // hex compared case-insensitively.
  if (index->file_size != file.Size ||
      !EqualFoldAscii(HexLower(index->file_sha256.data(), index->file_sha256.size()),
                      file.SHA256)) {
    return Fail(Error("índice de bloques de otro archivo"));
  }
  return index;
}

Result<BuildPlan> PlanDelta(const BlockIndex& index, const std::string& local_path,
                            const std::function<bool()>& stop) {
  auto file = os::File::OpenRead(local_path);
  if (!file) return Fail(file.error());
  auto size = file->Size();
  if (!size) return Fail(size.error());
  BlockMatcher matcher(index);
  auto st = matcher.Scan(static_cast<int64_t>(*size), [&](char* buf, size_t n) -> Result<size_t> {
    // Checked before each read, so a stop request ends the scan with DownloadStoppedError at the
    // next refill.
    if (stop && stop()) return Fail(DownloadStoppedError());
    return file->Read(buf, n);
  });
  if (!st) return Fail(st.error());
  BuildPlan plan = matcher.Plan(local_path);
  if (plan.LocalBytes() == 0) return Fail(Error("ningún bloque del archivo local sirve"));
  return plan;
}

}  // namespace common
