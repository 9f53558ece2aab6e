/*
 * Parses JSON text into a Value with a cap on nesting depth, and decodes values into strings,
 * bools, 64-bit integers, doubles and records. Parse and ParseFirst both go through
 * ParseWithLimit, which runs the SAX parser with DepthLimitedBuilder and turns parser exceptions
 * into short errors. DecodeObject hands its bindings to DecodeMembers, which walks the object's
 * members in document order and calls the matched field's decoder. In every decoder a JSON null
 * returns success and leaves the output untouched.
 */
#include "common/base/json.h"

#include <cmath>
#include <limits>

#include "common/base/format.h"
#include "common/base/text.h"

namespace common::json {
namespace {

Error ParseError(const nlohmann::json::exception& e) {
  // nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
  // keep what follows: it names the position and what was expected.
  std::string_view what = e.what();
  // The tag is stripped only when the message starts with it; the first "] " ends the tag, and pos
  // + 2 skips both characters.
  if (auto pos = what.find("] "); what.starts_with("[json.exception.") && pos != what.npos) {
    what.remove_prefix(pos + 2);
  }
  // What the parser last read is the document's own text: an unterminated
  // string brings all of it, invalid UTF-8 included. Keep a readable start.
  constexpr std::string_view kLastRead = "; last read: '";
  // Only a message ending in the quoted token is rewritten: the token between the label and the
  // final quote goes through Shorten and EscapeInvalidUtf8, and the closing quote is put back.
  if (auto pos = what.find(kLastRead); pos != what.npos && what.ends_with("'")) {
    std::string_view token = what.substr(pos + kLastRead.size());
    token.remove_suffix(1);
    return Error("json: " + std::string(what.substr(0, pos + kLastRead.size())) +
                 EscapeInvalidUtf8(Shorten(token)) + "'");
  }
  return Error("json: " + std::string(what));
}

// The parser's document builder, stopped at the first object or array that
// opens deeper than kMaxDepth: a body of nested brackets would otherwise cost
// far more memory than its size (about 1.3 GB for 16 MiB).
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Value> {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Value>;
  // Parse errors are thrown, and ParseWithLimit catches them.
  explicit DepthLimitedBuilder(Value& result) : Builder(result, /*allow_exceptions_=*/true) {}

  // Enter runs before the base builder, so a container that opens too deep is refused before any
  // node is made; a false return stops sax_parse.
  bool start_object(std::size_t n) { return Enter() && Builder::start_object(n); }
  bool start_array(std::size_t n) { return Enter() && Builder::start_array(n); }
  // depth_ counts the containers open at this point, so every close undoes one Enter.
  bool end_object() {
    --depth_;
    return Builder::end_object();
  }
  bool end_array() {
    --depth_;
    return Builder::end_array();
  }
  bool too_deep() const { return too_deep_; }

 private:
  // With kMaxDepth 32, opening the 33rd nested container makes depth_ 33 and sets too_deep_.
  bool Enter() {
    too_deep_ = ++depth_ > kMaxDepth;
    return !too_deep_;
  }
  int depth_ = 0;
  bool too_deep_ = false;
};

// With strict set, only white space may follow the value; without it, parsing stops after the
// first value.
Result<Value> ParseWithLimit(std::string_view text, bool strict) {
  Value result;
  DepthLimitedBuilder builder(result);
  try {
    Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                     strict);
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseError(e));
  }
  // This is checked after the try: a builder returning false ends sax_parse without throwing, and
  // the partly built result is dropped.
  if (builder.too_deep()) {
    return Fail(Errorf("json: anidamiento demasiado profundo (más de %d niveles)", kMaxDepth));
  }
  return result;
}

}  // namespace

Result<Value> Parse(std::string_view text) { return ParseWithLimit(text, /*strict=*/true); }

Result<Value> ParseFirst(std::string_view text) { return ParseWithLimit(text, /*strict=*/false); }

// The signed, unsigned and float kinds all report "number"; any other kind gives "value".
std::string_view TypeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::object: return "object";
    case Value::value_t::array: return "array";
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "number";
    default: return "value";
  }
}

// For example, 18446744073709551615 into field Cfg.port gives "json: cannot unmarshal number
// 18446744073709551615 into field Cfg.port of type int64"; an empty context gives the "value of
// type" form.
Error TypeError(const Value& v, std::string_view context, std::string_view wanted) {
  std::string what(TypeName(v));
  if (v.is_number()) what += " " + v.dump();
  if (context.empty()) {
    return Errorf("json: cannot unmarshal %s into value of type %s", what, wanted);
  }
  return Errorf("json: cannot unmarshal %s into field %s of type %s", what, context, wanted);
}

Status DecodeValue(const Value& v, std::string& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (!v.is_string()) return Fail(TypeError(v, ctx, "string"));
  out = v.get_ref<const std::string&>();
  return {};
}

Status DecodeValue(const Value& v, bool& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return Fail(TypeError(v, ctx, "bool"));
  out = v.get<bool>();
  return {};
}

// is_number_integer is also true for unsigned values, so the first branch takes only signed ones.
// An unsigned value passes only up to INT64_MAX: 9223372036854775807 passes and
// 9223372036854775808 fails. Floats such as 1.0 always fail.
Status DecodeValue(const Value& v, int64_t& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return {};
  }
  if (v.is_number_unsigned() &&
      v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return {};
  }
  return Fail(TypeError(v, ctx, "int64"));
}

// Any number kind converts, so an integer larger than 2^53 may lose precision.
Status DecodeValue(const Value& v, double& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (!v.is_number()) return Fail(TypeError(v, ctx, "float64"));
  out = v.get<double>();
  return {};
}

// Members whose key is not declared, and null members, are skipped. The first failing decode
// returns at once, and fields already decoded keep their new values. A key repeated in the
// document is decoded again, so the later value wins.
Status DecodeMembers(const Value& v, std::string_view record, std::string_view ctx,
                     size_t count, const std::function<std::string_view(size_t)>& key_at,
                     const std::function<Status(size_t, const Value&, std::string_view)>& decode) {
  if (v.is_null()) return {};
  if (!v.is_object()) return Fail(TypeError(v, ctx, record));
  for (const auto& [key, value] : v.items()) {
    size_t match = count;
    // The exact pass runs over all keys before the case-folded pass, so an exact spelling beats a
    // folded one. In each pass, the loop condition stops at the first hit, so the earliest
    // declared key wins.
    for (size_t i = 0; i < count && match == count; ++i) {
      if (key_at(i) == key) match = i;
    }
    for (size_t i = 0; i < count && match == count; ++i) {
      if (EqualFoldAscii(key_at(i), key)) match = i;
    }
    if (match == count || value.is_null()) continue;
    // Messages name the field by its path from the document's root record.
    std::string context = std::string(ctx.empty() ? record : ctx) + "." + std::string(key_at(match));
    auto st = decode(match, value, context);
    if (!st) return st;
  }
  return {};
}

Status DecodeObject(const Value& v, std::string_view record, std::string_view ctx,
                    std::initializer_list<FieldBinding> fields) {
  // The list's backing array lives until this call returns, and DecodeMembers finishes inside it,
  // so the captured pointer stays valid.
  const FieldBinding* const first = fields.begin();
  return DecodeMembers(
      v, record, ctx, fields.size(), [first](size_t i) { return first[i].key; },
      [first](size_t i, const Value& value, std::string_view context) {
        return first[i].decode(value, context);
      });
}

}  // namespace common::json
