/*
 * Fetches a small document: a non-2xx answer returns its status with an empty body, and a 2xx body
 * is kept up to limit bytes.
 */
#include "common/net/http_fetch.h"

namespace common::http {

Result<FetchedBody> FetchBody(Client& client, const Request& request, size_t limit) {
  FetchedBody out;
  ResponseHandler handler;
  handler.on_head = [](const ResponseHead& head) { return IsSuccessStatus(head.status); };
  handler.on_chunk = [&out, limit](std::string_view chunk) -> Result<Flow> {
    // Limit 10, 7 kept, 5-byte chunk: room is 3, three bytes are appended, then kStop ends the
    // transfer without error.
    size_t room = limit - out.body.size();
    if (chunk.size() >= room) {
      out.body.append(chunk.substr(0, room));
      return Flow::kStop;
    }
    out.body.append(chunk);
    return Flow::kContinue;
  };
  auto head = client.Get(request, handler);
  if (!head) return Fail(head.error());
  out.status = head->status;
  out.final_url = head->final_url;
  return out;
}

}  // namespace common::http
