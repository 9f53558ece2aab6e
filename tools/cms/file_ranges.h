#pragma once
// How the stand-in CMS answers a request for a client file: the whole file,
// or for a Range request 206 with the ranges (one range with Content-Range,
// several as multipart/byteranges; overlapping or touching ranges are sent
// as one), 416 for a range that starts past the end, and the whole file
// (200) when If-Range names another version, for more than 64 ranges and
// for ranges that add up to more than the file; and the faults that break
// this on purpose (ignore-ranges, single-range, change). The body is laid out here as
// pieces, so the server streams any answer the same way (cpp-httplib's own
// range support is not used: it writes a wrong length into the parts of a
// multipart answer made from a content provider, and copies a body once per
// range).

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"

namespace cms {

// A stretch of the body: text written as is (a part's head), or bytes of the
// file from file_offset on (past the file's end, filler bytes: the oversize
// fault).
struct BodyPiece {
  int64_t length = 0;
  int64_t file_offset = -1;  // -1: text
  std::string text;
};

struct FileAnswer {
  int status = 200;
  std::string etag;  // strong, of the version served
  std::string content_type = "application/octet-stream";
  std::string content_range;  // of a single-part 206 or a 416
  std::vector<BodyPiece> body;
  int64_t length = 0;      // of the body
  int64_t change_at = -1;  // the byte changed in the version served, or -1
};

// The answer to req for a file of size bytes last written at mtime (any
// number that changes with the file), under fault; extra filler bytes
// follow a whole file.
FileAnswer DecideFileAnswer(const httplib::Request& req, int64_t size, int64_t mtime,
                            const std::optional<Fault>& fault, int64_t extra);

}  // namespace cms
