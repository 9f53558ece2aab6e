#pragma once
// The delta of one file: its block index fetched from beside it and checked,
// and the local file scanned for the blocks it already holds.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/patcher/block_index.h"
#include "common/patcher/build_plan.h"
#include "common/patcher/manifest.h"

namespace common {

// The index's address: the file's own (same host, same folder) with
// kBlockIndexSuffix after its name, and the cache key of the index's
// digest. Errors: ResolvePatchFileURL's.
Result<std::string> BlockIndexURL(std::string_view api_url, std::string_view files_base_url,
                                  const PatchFile& file);

// What the index asked for as two ranges showed of its host.
enum class IndexRangeAnswer {
  kNotAsked,    // not asked so, or the answer told nothing (a plain GET followed)
  kBothRanges,  // 206 with both: the host honours several ranges per request
  kWhole,       // 200: the host answers a request for several ranges whole
};

// GETs the index of file at url and checks it: its size and SHA-256 against
// the manifest's, then its content (DecodeBlockIndex) and that it describes
// file (size and SHA-256). received counts the body bytes read. With asked,
// the index is asked for as two ranges that together cover it, which costs
// nothing whatever the answer (the index is wanted whole) and tells how the
// host answers a request for several ranges before any of the file's
// ranges are asked for; an answer other than 200 or 206 to that (416, a
// 206 without both ranges) gets a plain GET. Errors, all starting "índice
// de bloques": the manifest's keys invalid ("...inválido en el manifest"),
// "HTTP %d en %s", the transport's, a size or digest other than the
// manifest's, DecodeBlockIndex's, "...de otro archivo".
Result<BlockIndex> FetchBlockIndex(http::Client& client, std::string_view url,
                                   const PatchFile& file, int64_t& received,
                                   IndexRangeAnswer* asked = nullptr);

// The plan of file from its index and the local file at local_path (which
// must exist). stop is asked while the local file is read; true ends with
// kDownloadStoppedMessage. Errors: the system's for the local file, and
// "ningún bloque del archivo local sirve" when nothing can be reused.
Result<BuildPlan> PlanDelta(const BlockIndex& index, const std::string& local_path,
                            const std::function<bool()>& stop);

}  // namespace common
