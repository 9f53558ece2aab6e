/*
 * Tests the JSON layer: decoding conventions, a shared field table that both decodes and encodes,
 * and the parser's limits. Inner and Outer get DecodeJson overloads that pass a field list to
 * json::DecodeObject, and nested values are decoded through these overloads. Written instead uses
 * one constexpr table of Member entries for both DecodeRecord and EncodeRecord, so the keys and
 * their order are the same in both directions. Decode errors name the JSON kind, a dotted path
 * built from the type name and ctx, and the target type. The parse tests compare Parse, which
 * takes only text that is exactly one value, with ParseFirst, which stops after the first value.
 */
#include "common/base/json.h"

#include <gtest/gtest.h>

namespace common {
namespace {

struct Inner {
  std::string Name;
  // Starts at 0, so a null element or one without count compares equal to {"", 0}.
  int64_t Count = 0;
};

// ctx carries the path so far, which is how a bad count inside Outer's items is reported as
// Outer.items.count rather than Inner.count.
Status DecodeJson(const json::Value& v, Inner& out, std::string_view ctx) {
  return json::DecodeObject(v, "Inner", ctx,
                            {json::Field("name", out.Name), json::Field("count", out.Count)});
}

struct Outer {
  bool OK = false;
  std::optional<double> Percent;
  std::optional<Inner> Meta;
  std::vector<Inner> Items;
  // The non-empty default lets the tests see that an absent key and a null value both leave the
  // field untouched.
  std::string Text = "kept";
};

Status DecodeJson(const json::Value& v, Outer& out, std::string_view ctx) {
  return json::DecodeObject(v, "Outer", ctx,
                            {json::Field("ok", out.OK), json::Field("percent", out.Percent),
                             json::Field("meta", out.Meta), json::Field("items", out.Items),
                             json::Field("text", out.Text)});
}

TEST(JsonDecodeTest, Conventions) {
  Outer o;
  // "OK", "Percent" and "NAME" match their fields regardless of case, and the unknown key is
  // skipped along with its nested object. The null element still produces an Inner.
  ASSERT_TRUE(json::DecodeText(
      R"({"OK":true,"Percent":0,"items":[{"NAME":"a","count":2},null],"unknown":{"x":1}})", o));
  EXPECT_TRUE(o.OK);
  ASSERT_TRUE(o.Percent.has_value()) << "0 is a present value";
  EXPECT_EQ(*o.Percent, 0.0);
  EXPECT_FALSE(o.Meta.has_value());
  // The null element is kept as a default Inner rather than dropped, so the vector has two
  // elements.
  ASSERT_EQ(o.Items.size(), 2u);
  EXPECT_EQ(o.Items[0].Name, "a");
  EXPECT_EQ(o.Items[0].Count, 2);
  EXPECT_EQ(o.Items[1].Name, "");
  EXPECT_EQ(o.Text, "kept") << "an absent key leaves the field";

  Outer n;
  // Percent is set first so that decoding null over it can be told apart from a reset to nullopt.
  n.Percent = 5;
  ASSERT_TRUE(json::DecodeText(R"({"percent":null,"text":null,"items":null})", n));
  EXPECT_EQ(n.Percent, 5.0) << "null leaves the field as it was";
  EXPECT_EQ(n.Text, "kept");
}

TEST(JsonDecodeTest, ExactKeyIsPreferredAndLaterKeysWin) {
  Outer o;
  // Matching keys are applied in document order, so the folded "TEXT", which comes later,
  // overwrites the exact match.
  ASSERT_TRUE(json::DecodeText(R"({"text":"exact","TEXT":"folded"})", o));
  EXPECT_EQ(o.Text, "folded") << "both keys apply in document order";
  ASSERT_TRUE(json::DecodeText(R"({"text":"a","text":"b"})", o));
  EXPECT_EQ(o.Text, "b");
}

TEST(JsonDecodeTest, WrongTypesAreErrors) {
  struct Case {
    const char* doc;
    const char* want;
  };
  // Only numbers are quoted in the message. 1.5 is not integral, and 9223372036854775808 is 2^63,
  // one past the int64 maximum. A top-level mismatch has no field path and says "value of type".
  const Case cases[] = {
      {R"({"ok":1})", "json: cannot unmarshal number 1 into field Outer.ok of type bool"},
      {R"({"text":5})", "json: cannot unmarshal number 5 into field Outer.text of type string"},
      {R"({"items":{}})", "json: cannot unmarshal object into field Outer.items of type array"},
      {R"({"items":[{"count":1.5}]})",
       "json: cannot unmarshal number 1.5 into field Outer.items.count of type int64"},
      {R"({"items":[{"count":9223372036854775808}]})",
       "json: cannot unmarshal number 9223372036854775808 into field Outer.items.count of type "
       "int64"},
      {R"({"meta":"x"})", "json: cannot unmarshal string into field Outer.meta of type Inner"},
      {R"([1])", "json: cannot unmarshal array into value of type Outer"},
  };
  for (const auto& c : cases) {
    Outer o;
    auto st = json::DecodeText(c.doc, o);
    ASSERT_FALSE(st) << c.doc;
    EXPECT_EQ(st.error().message(), c.want);
  }
}

// Needed by Written's defaulted operator== and by the vector comparisons below, and found through
// argument-dependent lookup.
bool operator==(const Inner& a, const Inner& b) { return a.Name == b.Name && a.Count == b.Count; }

json::Value EncodeJson(const Inner& i) { return json::Value{{"name", i.Name}, {"count", i.Count}}; }

// A record that is read and written from one table: the same keys, the same
// conventions as DecodeObject, a key left out at its default.
struct Written {
  std::string Name = "unnamed";
  int64_t Count = 0;
  std::vector<Inner> Items;
  std::optional<bool> Flag;
  // The only entry with a predicate, so by default it is written only when nonzero.
  int64_t Extra = 0;

  bool operator==(const Written&) const = default;
};

// Encoding writes keys in this table's order. A predicate, when given, decides whether that key is
// left out.
constexpr json::RecordField<Written> kWrittenFields[] = {
    json::Member<&Written::Name>("name"),
    json::Member<&Written::Count>("count"),
    json::Member<&Written::Items>("items"),
    json::Member<&Written::Flag>("flag"),
    json::Member<&Written::Extra>("extra", [](const Written& w) { return w.Extra != 0; }),
};

Status DecodeJson(const json::Value& v, Written& out, std::string_view ctx) {
  return json::DecodeRecord(v, "Written", ctx, kWrittenFields, out);
}

TEST(JsonRecordTest, OneTableDecodesAndEncodes) {
  Written w;
  // "COUNT" matches count regardless of case. flag's null leaves the optional empty, and "unknown"
  // is ignored.
  ASSERT_TRUE(json::DecodeText(
      R"({"COUNT":3,"items":[{"name":"a","count":2},null],"flag":null,"unknown":1})", w));
  EXPECT_EQ(w.Name, "unnamed") << "an absent key leaves the field";
  EXPECT_EQ(w.Count, 3) << "keys match without regard to case";
  EXPECT_EQ(w.Items, (std::vector<Inner>{{"a", 2}, {"", 0}}));
  EXPECT_FALSE(w.Flag.has_value());

  Written wrong;
  auto st = json::DecodeText(R"({"items":[{"count":"2"}]})", wrong);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "json: cannot unmarshal string into field Written.items.count of type int64");
  st = json::DecodeText(R"("x")", wrong);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "json: cannot unmarshal string into value of type Written");

  // The table's order; extra only when it is not 0, unless every key is asked for.
  EXPECT_EQ(json::EncodeRecord(w, kWrittenFields).dump(),
            R"({"name":"unnamed","count":3,"items":[{"name":"a","count":2},)"
            R"({"name":"","count":0}],"flag":null})");
  // Keys::kEvery overrides the predicate, so extra appears as 0. An empty optional is written as
  // null in both forms.
  EXPECT_EQ(json::EncodeRecord(w, kWrittenFields, json::Keys::kEvery).dump(),
            R"({"name":"unnamed","count":3,"items":[{"name":"a","count":2},)"
            R"({"name":"","count":0}],"flag":null,"extra":0})");

  const Written full{"n", -4, {{"b", 1}}, false, 9};
  const json::Value encoded = json::EncodeRecord(full, kWrittenFields);
  EXPECT_EQ(encoded.dump(),
            R"({"name":"n","count":-4,"items":[{"name":"b","count":1}],"flag":false,"extra":9})");
  Written back;
  // Decodes the already built Value directly, with no text round trip, so this checks encoder and
  // decoder against each other.
  ASSERT_TRUE(json::DecodeValue(encoded, back, ""));
  EXPECT_EQ(back, full);
}

TEST(JsonParseTest, WholeTextVersusFirstValue) {
  EXPECT_TRUE(json::Parse(" {\"a\":1} \n"));
  // Two values in a row are refused by Parse, while ParseFirst below accepts the first and ignores
  // the rest.
  EXPECT_FALSE(json::Parse("{\"a\":1} {\"b\":2}"));
  EXPECT_FALSE(json::Parse(""));
  auto first = json::ParseFirst("{\"a\":1} trailing garbage");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["a"], 1);
  // A first value that is itself incomplete still fails under ParseFirst.
  EXPECT_FALSE(json::ParseFirst("{\"a\":"));
  auto cut = json::Parse("{\"a\": \"abc");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message().starts_with("json: ")) << cut.error().message();
}

TEST(JsonParseTest, NestingStopsAtTheLimit) {
  // Builds depth opens, a leaf 1 for objects only, then depth closes. nested(2, "[", "]") gives
  // "[[]]", and the object form gives {"a":{"a":1}}.
  auto nested = [](int depth, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    if (std::string_view(open) != "[") s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  const std::string too_deep = "json: anidamiento demasiado profundo (más de 32 niveles)";
  for (auto parse : {json::Parse, json::ParseFirst}) {
    EXPECT_TRUE(parse(nested(json::kMaxDepth, "[", "]")));
    EXPECT_TRUE(parse(nested(json::kMaxDepth, "{\"a\":", "}")));
    // Past the limit by one level of arrays, by one level of objects and arrays mixed, and a
    // megabyte of unclosed brackets. The last must stop with the depth error, not an end-of-input
    // error.
    for (const std::string& text : {nested(json::kMaxDepth + 1, "[", "]"),
                                    "{\"a\":" + nested(json::kMaxDepth, "[", "]") + "}",
                                    std::string(1 << 20, '[')}) {
      auto r = parse(text);
      ASSERT_FALSE(r) << text.size();
      EXPECT_EQ(r.error().message(), too_deep);
    }
  }
}

// What the parser last read is the document's text: shown in part, and as
// valid UTF-8, however long or broken it is.
TEST(JsonParseTest, ErrorsQuoteABoundedValidExcerpt) {
  // 16 << 20 bytes of x never closed. The message stays under 1000 bytes and ends with an
  // ellipsis, so only part of the text is quoted.
  auto unterminated = json::Parse("{\"a\": \"" + std::string(16 << 20, 'x'));
  ASSERT_FALSE(unterminated);
  EXPECT_LT(unterminated.error().message().size(), 1000u);
  EXPECT_TRUE(unterminated.error().message().ends_with("xxx…'")) << unterminated.error().message();

  // \xff\xfe is not valid UTF-8. The excerpt ends at the first bad byte, written as the escape
  // \xff rather than the raw byte.
  auto invalid = json::Parse("{\"a\": \"\xff\xfe\"}");
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().message().ends_with("last read: '\"\\xff'"))
      << invalid.error().message();
}

}  // namespace
}  // namespace common
