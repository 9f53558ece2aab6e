#pragma once
// The JSON layer: parsing, and decoding into plain records by the system's
// conventions:
//  - a record decodes from an object; keys match the declared names exactly,
//    or else without regard to ASCII letter case; undeclared keys are ignored;
//  - an absent key or a JSON null leaves the field as it was;
//  - a value of the wrong JSON type is an error (an integer field accepts only
//    an integral number that fits in 64 bits);
//  - lists: null leaves the list, an array replaces it;
//  - std::optional<T> distinguishes missing (absent or null) from a value.
//
// A record opts in with an overload found by argument-dependent lookup:
//   common::Status DecodeJson(const json::Value& v, Record& out, std::string_view ctx);
// typically written with DecodeObject and Field.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"

namespace common::json {

// Object members keep their document order, so a later duplicate key wins.
using Value = nlohmann::ordered_json;

// Objects and arrays nest at most this deep; the documents need four levels.
inline constexpr int kMaxDepth = 32;

// Parses text that must hold exactly one JSON value (white space around it
// allowed). The error text is the parser's own, or "json: anidamiento
// demasiado profundo (más de %d niveles)" beyond kMaxDepth.
Result<Value> Parse(std::string_view text);

// Parses the first JSON value of text and ignores whatever follows it.
Result<Value> ParseFirst(std::string_view text);

// The JSON type name of v as the messages use it ("string", "number", ...).
std::string_view TypeName(const Value& v);

Error TypeError(const Value& v, std::string_view context, std::string_view wanted);

Status DecodeValue(const Value& v, std::string& out, std::string_view ctx);
Status DecodeValue(const Value& v, bool& out, std::string_view ctx);
Status DecodeValue(const Value& v, int64_t& out, std::string_view ctx);
Status DecodeValue(const Value& v, double& out, std::string_view ctx);

// Records: anything with a DecodeJson overload.
template <typename T>
  requires requires(const Value& v, T& t, std::string_view c) { DecodeJson(v, t, c); }
Status DecodeValue(const Value& v, T& out, std::string_view ctx) {
  return DecodeJson(v, out, ctx);
}

template <typename T>
Status DecodeValue(const Value& v, std::optional<T>& out, std::string_view ctx) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (out.has_value()) value = *out;
  auto st = DecodeValue(v, value, ctx);
  if (!st) return st;
  out = std::move(value);
  return {};
}

template <typename T>
Status DecodeValue(const Value& v, std::vector<T>& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (!v.is_array()) return Fail(TypeError(v, ctx, "array"));
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    T element{};
    if (!item.is_null()) {
      auto st = DecodeValue(item, element, ctx);
      if (!st) return st;
    }
    out.push_back(std::move(element));
  }
  return {};
}

// One declared key of a record and how to decode into its field.
struct FieldBinding {
  std::string_view key;
  std::function<Status(const Value&, std::string_view ctx)> decode;
};

template <typename T>
FieldBinding Field(std::string_view key, T& target) {
  return FieldBinding{key, [&target](const Value& v, std::string_view ctx) {
                        return DecodeValue(v, target, ctx);
                      }};
}

// Decodes the object v into the bound fields, in document order. null leaves
// every field; any other non-object is a type error. record names the record
// in error messages.
Status DecodeObject(const Value& v, std::string_view record, std::string_view ctx,
                    std::initializer_list<FieldBinding> fields);

// Parses text as one JSON value and decodes it over out.
template <typename T>
Status DecodeText(std::string_view text, T& out) {
  auto v = Parse(text);
  if (!v) return Fail(v.error());
  return DecodeValue(*v, out, "");
}

}  // namespace common::json
