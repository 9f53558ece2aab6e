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
  if (auto pos = what.find("] "); what.starts_with("[json.exception.") && pos != what.npos) {
    what.remove_prefix(pos + 2);
  }
  return Error("json: " + std::string(what));
}

}  // namespace

Result<Value> Parse(std::string_view text) {
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseError(e));
  }
}

Result<Value> ParseFirst(std::string_view text) {
  Value result;
  nlohmann::detail::json_sax_dom_parser<Value> sax(result, /*allow_exceptions_=*/true);
  try {
    Value::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                     /*strict=*/false);
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseError(e));
  }
  return result;
}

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

Status DecodeValue(const Value& v, double& out, std::string_view ctx) {
  if (v.is_null()) return {};
  if (!v.is_number()) return Fail(TypeError(v, ctx, "float64"));
  out = v.get<double>();
  return {};
}

Status DecodeObject(const Value& v, std::string_view record, std::string_view ctx,
                    std::initializer_list<FieldBinding> fields) {
  if (v.is_null()) return {};
  if (!v.is_object()) return Fail(TypeError(v, ctx, record));
  for (const auto& [key, value] : v.items()) {
    const FieldBinding* match = nullptr;
    for (const auto& f : fields) {
      if (f.key == key) {
        match = &f;
        break;
      }
    }
    if (match == nullptr) {
      for (const auto& f : fields) {
        if (EqualFoldAscii(f.key, key)) {
          match = &f;
          break;
        }
      }
    }
    if (match == nullptr || value.is_null()) continue;
    // Messages name the field by its path from the document's root record.
    std::string context = std::string(ctx.empty() ? record : ctx) + "." + std::string(match->key);
    auto st = match->decode(value, context);
    if (!st) return st;
  }
  return {};
}

}  // namespace common::json
