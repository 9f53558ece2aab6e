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
// written with DecodeObject and Field for a record that is only read, or
// with DecodeRecord over the record's field table (RecordField) for one that
// is also written: then EncodeRecord writes it from the same table, and
//   json::Value EncodeJson(const Record& r);
// opts it in as a member of another record.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "common/base/json_fwd.h"

namespace common::json {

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
Status DecodeValue(const Value& v, std::vector<T>& out, std::string_view ctx);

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

// The same walk for any list of count keys: decode(i, value, context) for
// each member whose key matches key_at(i) and whose value is not null.
Status DecodeMembers(const Value& v, std::string_view record, std::string_view ctx,
                     size_t count, const std::function<std::string_view(size_t)>& key_at,
                     const std::function<Status(size_t, const Value&, std::string_view)>& decode);

// Encoding, the inverse of DecodeValue: lists as arrays, an empty optional
// as null, records through their EncodeJson overload.
inline Value EncodeValue(const std::string& v) { return v; }
inline Value EncodeValue(bool v) { return v; }
inline Value EncodeValue(int64_t v) { return v; }
inline Value EncodeValue(double v) { return v; }

template <typename T>
  requires requires(const T& t) { EncodeJson(t); }
Value EncodeValue(const T& v) {
  return EncodeJson(v);
}

template <typename T>
Value EncodeValue(const std::vector<T>& list);

template <typename T>
Value EncodeValue(const std::optional<T>& v) {
  return v ? EncodeValue(*v) : Value();
}

template <typename T>
Value EncodeValue(const std::vector<T>& list) {
  Value out = Value::array();
  for (const T& item : list) out.push_back(EncodeValue(item));
  return out;
}

// One key of a record that is read and written: the record's table of them
// (a constant array, in the record's order) is the one list of its keys.
template <typename R>
struct RecordField {
  std::string_view key;
  Status (*decode)(const Value& v, R& record, std::string_view ctx);
  Value (*encode)(const R& record);
  // Whether a written record holds the key; nullptr: always. A key left out
  // at its default keeps the document as launchers that predate it wrote it.
  bool (*written)(const R& record) = nullptr;
};

namespace detail {
template <typename P>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
};
}  // namespace detail

// The field of member M under key, decoded and encoded as its type is.
template <auto M, typename R = typename detail::MemberOf<decltype(M)>::Record>
constexpr RecordField<R> Member(std::string_view key,
                                bool (*written)(const std::type_identity_t<R>&) = nullptr) {
  return {key,
          [](const Value& v, R& record, std::string_view ctx) {
            return DecodeValue(v, record.*M, ctx);
          },
          [](const R& record) { return EncodeValue(record.*M); }, written};
}

// DecodeObject over a record's field table.
template <typename R>
Status DecodeRecord(const Value& v, std::string_view record, std::string_view ctx,
                    std::span<const RecordField<std::type_identity_t<R>>> fields, R& out) {
  return DecodeMembers(
      v, record, ctx, fields.size(), [fields](size_t i) { return fields[i].key; },
      [fields, &out](size_t i, const Value& value, std::string_view context) {
        return fields[i].decode(value, out, context);
      });
}

// Which keys EncodeRecord writes: those the table's written says, or every
// key (to show an operator every value the launcher uses).
enum class Keys { kWritten, kEvery };

// The object of record's keys, in the table's order.
template <typename R>
Value EncodeRecord(const R& record, std::span<const RecordField<std::type_identity_t<R>>> fields,
                   Keys keys = Keys::kWritten) {
  Value out = Value::object();
  for (const RecordField<R>& f : fields) {
    if (keys == Keys::kWritten && f.written != nullptr && !f.written(record)) continue;
    out[std::string(f.key)] = f.encode(record);
  }
  return out;
}

// Parses text as one JSON value and decodes it over out.
template <typename T>
Status DecodeText(std::string_view text, T& out) {
  auto v = Parse(text);
  if (!v) return Fail(v.error());
  return DecodeValue(*v, out, "");
}

}  // namespace common::json
