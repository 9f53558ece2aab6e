/*
 * Each Get logs the request's address and Range header, then takes the answer queued for that
 * address without its query. It plays the answer back through the handler: the head first, then
 * the body pieces, then any scripted transport error. The mutex is held only while the answer is
 * chosen, so the callbacks run unlocked.
 */
#include "support/fake_http_client.h"

namespace testing_support {
namespace {

std::string WithoutQuery(const std::string& address) {
  return address.substr(0, address.find('?'));
}

}  // namespace

void FakeHttpClient::Answer(const std::string& address, FakeAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[WithoutQuery(address)].push_back(std::move(answer));
}

common::Result<common::http::ResponseHead> FakeHttpClient::Get(
    const common::http::Request& request, const common::http::ResponseHandler& handler) {
  FakeAnswer answer{404, {}, std::nullopt};
  {
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back(request.url);
    std::string range;
    for (const auto& h : request.headers) {
      if (h.name == "Range") range = h.value;
    }
    ranges_.push_back(range);
    auto it = answers_.find(WithoutQuery(request.url));
    if (it != answers_.end() && !it->second.empty()) {
      answer = it->second.front();
      // The front answer is removed only while more answers follow it, so the last queued answer
      // is replayed for every later request.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
    }
  }
  common::http::ResponseHead head{answer.status, request.url, answer.headers};
  // A head callback that returns false ends the request with just the head, with no body and no
  // error.
  if (handler.on_head && !handler.on_head(head)) return head;
  for (const std::string& piece : answer.pieces) {
    if (!handler.on_chunk) break;
    auto flow = handler.on_chunk(piece);
    if (!flow) return common::Fail(flow.error());
    // Stopping early also skips the scripted transport error.
    if (*flow == common::http::Flow::kStop) return head;
  }
  if (answer.error) {
    return common::Fail(common::Error("GET \"" + request.url + "\": " + *answer.error));
  }
  return head;
}

std::vector<std::string> FakeHttpClient::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

std::vector<std::string> FakeHttpClient::ranges() {
  std::lock_guard<std::mutex> lock(mu_);
  return ranges_;
}

int FakeHttpClient::count(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  // Each match adds a bool as 0 or 1, and both sides drop their query, so "a?x=1" and "a?y=2" both
  // count as "a".
  for (const std::string& url : log_) n += WithoutQuery(url) == WithoutQuery(address);
  return n;
}

}  // namespace testing_support
