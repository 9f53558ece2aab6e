/*
 * Reads fault specifications, either as comma-separated text or as a JSON object, into a Fault,
 * and keeps faults and request counters per path behind one mutex. ParseFault splits the text into
 * key=value items and passes each to Apply. Apply sets numeric, text and flag fields and hands any
 * other key to ApplyRangeFault. FaultFromJson turns each JSON value into the same text form first.
 * FaultTable::Take counts a request, then returns a copy of its path's fault and uses up one of
 * its times.
 */
#include "faults.h"

#include <charconv>

#include "common/base/format.h"
#include "common/base/json.h"
#include "printable.h"

namespace cms {
namespace {

// The whole value must be decimal digits: "" (a numeric key given without "=") fails, "12ab" fails
// because parsing stops before the end, and "-5" fails the n < 0 test.
common::Result<int64_t> ParseInt(std::string_view key, std::string_view value) {
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || ptr != value.data() + value.size() || n < 0) {
    return common::Fail(common::Errorf("fault %s: %q is not a number", key, value));
  }
  return n;
}

// The faults of range answers and of interrupted files; "unknown fault" for
// any other key.
common::Status ApplyRangeFault(Fault& f, std::string_view key, std::string_view value) {
  if (key == "ignore-ranges") {
    f.ignore_ranges = true;
    return {};
  }
  if (key == "single-range") {
    f.single_range = true;
    return {};
  }
  // Picks the optional field the key names, or nullptr for a key that is unknown here as well.
  std::optional<int64_t>* field = key == "cut-range" ? &f.cut_range
                                  : key == "change"  ? &f.change
                                  : key == "hold"    ? &f.hold
                                                     : nullptr;
  if (field == nullptr) return common::Fail(common::Errorf("unknown fault %q", key));
  auto n = ParseInt(key, value);
  if (!n) return common::Fail(n.error());
  *field = *n;
  return {};
}

// Flag keys ignore their value, so "stall=0" still sets stall. Later items overwrite earlier ones
// for the same key.
common::Status Apply(Fault& f, std::string_view key, std::string_view value) {
  auto number = [&]() { return ParseInt(key, value); };
  if (key == "status") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.status = static_cast<int>(*n);
  } else if (key == "delay") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.delay = std::chrono::milliseconds(*n);
  } else if (key == "truncate") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.truncate = *n;
  } else if (key == "oversize") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.oversize = *n;
  } else if (key == "times") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.times = *n;
  } else if (key == "body") {
    f.body = std::string(value);
  } else if (key == "redirect") {
    f.redirect = std::string(value);
  } else if (key == "redirect-loop") {
    f.redirect_loop = true;
  } else if (key == "stall") {
    f.stall = true;
  } else if (key == "endless") {
    f.endless = true;
  } else if (key == "flip") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.flip = *n;
  } else if (key == "trickle") {
    auto n = number();
    if (!n) return common::Fail(n.error());
    f.trickle = std::chrono::milliseconds(*n);
  } else if (auto st = ApplyRangeFault(f, key, value); !st) {
    return st;
  }
  return {};
}

}  // namespace

// An empty spec yields a default Fault. "status=500,times=2" sets status 500 and times 2. "a,,b"
// passes an empty key, which is refused as an unknown fault.
common::Result<Fault> ParseFault(std::string_view spec) {
  Fault f;
  while (!spec.empty()) {
    size_t comma = spec.find(',');
    std::string_view item = spec.substr(0, comma);
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    // A body may itself contain commas: it takes the rest of the text.
    if (key == "body" && !spec.empty()) {
      // value and spec both view the caller's text, so this view runs from the body's first byte
      // to the end: "body=a,b,times=2" gives the body "a,b,times=2" and leaves times unset.
      value = std::string_view(value.data(), spec.data() + spec.size() - value.data());
      spec = {};
    }
    if (auto st = Apply(f, key, value); !st) return common::Fail(st.error());
  }
  return f;
}

// Strings pass as they are and integers become decimal text. true passes an empty value, which
// suits flags but fails for numeric keys. false skips the key entirely, and any other JSON type is
// refused.
common::Result<Fault> FaultFromJson(const common::json::Value& v) {
  if (!v.is_object()) return common::Fail(common::Error("fault: expected a JSON object"));
  Fault f;
  for (const auto& [key, value] : v.items()) {
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_boolean()) {
      if (!value.get<bool>()) continue;
    } else if (value.is_number_integer()) {
      text = std::to_string(value.get<int64_t>());
    } else {
      return common::Fail(common::Errorf("fault %q: unsupported value", key));
    }
    if (auto st = Apply(f, key, text); !st) return common::Fail(st.error());
  }
  return f;
}

// Replaces any earlier fault for the same path, including its remaining times.
void FaultTable::Set(const std::string& path, Fault fault) {
  std::lock_guard lock(mu_);
  faults_[path] = std::move(fault);
}

void FaultTable::Clear() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

std::optional<Fault> FaultTable::Take(const std::string& path) {
  // Printable keys also keep the counters a valid JSON document.
  std::string key = PrintableText(path, kCounterKeyBytes);
  std::lock_guard lock(mu_);
  // Once 1000 distinct keys exist, new paths go under kOtherPaths, which takes one extra entry, so
  // at most 1001 counters are kept.
  if (counters_.size() >= kCountedPaths && !counters_.contains(key)) key = kOtherPaths;
  ++counters_[key];
  // Faults are looked up by the full path, not the possibly shortened counter key.
  auto it = faults_.find(path);
  if (it == faults_.end()) return std::nullopt;
  // The copy is taken before the decrement, so with times=2 both requests get the fault and the
  // second one erases it; -1 is never decremented.
  Fault f = it->second;
  if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
  return f;
}

// Returns a copy made under the lock, so callers can read it while requests keep arriving.
std::map<std::string, int64_t> FaultTable::Counters() const {
  std::lock_guard lock(mu_);
  return counters_;
}

// Leaves the faults in place, just as Clear leaves the counters.
void FaultTable::ResetCounters() {
  std::lock_guard lock(mu_);
  counters_.clear();
}

}  // namespace cms
