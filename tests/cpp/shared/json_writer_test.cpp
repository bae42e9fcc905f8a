// JSON writer: both layouts, escaping, conversions of non-JSON values and
// the nesting bound. The Python differential test covers a larger corpus.
#include "shared/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shared/enums.h"
#include "shared/exceptions.h"

namespace tarnwick::shared {
namespace {

TEST(JsonWriter, StandardLayout) {
  Value v = Value::map({{"b", Value::list({1, 2.5, Value::map()})},
                        {"a", Value::map({{"z", Value()}, {"y", Value::list()}})},
                        {"\xc3\xa9", "\x7f\xe2\x80\xa8\xf0\x9f\x98\x80\"\\/"}});
  EXPECT_EQ(to_json(v),
            "{\n    \"a\": {\n        \"y\": [],\n        \"z\": null\n    },\n    \"b\": [\n        1,\n"
            "        2.5,\n        {}\n    ],\n    \"\\u00e9\": \"\\u007f\\u2028\\ud83d\\ude00\\\"\\\\/\"\n}");
}

TEST(JsonWriter, QuotesPlainRunsAndEscapesWherever) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\nx\ty\r", "\"\\nx\\ty\\r\""},
      {"\x01z\x7f", "\"\\u0001z\\u007f\""},
      {"caf\xc3\xa9!", "\"caf\\u00e9!\""},
      {"\xffok", "\"\\udcffok\""},
  };
  for (const auto &[text, quoted] : cases) EXPECT_EQ(json_quote(text), quoted) << text;
}

TEST(JsonWriter, CompactLayoutKeepsInsertionOrder) {
  // Floats keep a mark of their type: 1e16 is written as 1e+16 and 1.0 keeps its ".0". NaN and the
  // infinities appear as bare words, which strict JSON parsers refuse.
  Value v = Value::map({{"b", Value::list({1, 1e16, 1e-05})}, {"a", std::nan("")}});
  EXPECT_EQ(to_json(v, JsonStyle::Compact), "{\"b\": [1, 1e+16, 1e-05], \"a\": NaN}");
  EXPECT_EQ(to_json(Value::list({INFINITY, -INFINITY, 0.1, 1.0, true, false}), JsonStyle::Compact),
            "[Infinity, -Infinity, 0.1, 1.0, true, false]");
}

TEST(JsonWriter, ConvertsNonJsonValues) {
  struct WithToDict : HostObject {
    std::string type_name() const override { return "WithToDict"; }
    std::optional<Value> get_attr(std::string_view name) const override {
      // The object offers two conversions, and the expected {"k": 1} shows that to_dict is
      // preferred to model_dump.
      if (name == "to_dict") return Value::callable("to_dict", [](const CallArgs &) { return Value::map({{"k", 1}}); });
      if (name == "model_dump") return Value::callable("model_dump", [](const CallArgs &) { return Value("no"); });
      return std::nullopt;
    }
  };
  struct Failing : HostObject {
    std::string type_name() const override { return "Failing"; }
    std::optional<Value> get_attr(std::string_view name) const override {
      // A conversion that throws does not end the write; the object is written as its type name,
      // just like Opaque, which has no conversion.
      if (name == "to_json") return Value::callable("to_json", [](const CallArgs &) -> Value { throw TypeError("x"); });
      return std::nullopt;
    }
  };
  struct Opaque : HostObject {
    std::string type_name() const override { return "Opaque"; }
  };
  Uuid u;
  u.bytes[15] = 1;
  // Date 19724 counts days from 1970-01-01 and gives 2024-01-02 at midnight. The timestamp counts
  // microseconds, and its last part, 123999, is cut to .123 rather than rounded to .124.
  Value v = Value::list({Value(std::make_shared<WithToDict>()), Value(std::make_shared<Failing>()),
                         Value(std::make_shared<Opaque>()), Value(u), Value(Date{19724}),
                         Value(Timestamp{1704164645123999}), enum_value(LanguageEnum::DUCKDB),
                         Value(Decimal{"1.5"})});
  EXPECT_EQ(to_json(v, JsonStyle::Compact),
            "[{\"k\": 1}, \"Failing\", \"Opaque\", \"00000000-0000-0000-0000-000000000001\", "
            "\"2024-01-02T00:00:00.000Z\", \"2024-01-02T03:04:05.123Z\", \"DUCKDB\", \"Decimal\"]");
}

TEST(JsonWriter, DecimalsAsNumbersWhenAsked) {
  // The decimal's text is kept as it is, so "1.500" keeps its zeros. Text that is no complete
  // number, such as "1." or nothing, is quoted instead.
  const std::pair<const char *, const char *> rows[] = {
      {"1.500", "1.500"}, {"-0.001", "-0.001"}, {"12", "12"},          {"1E+3", "1E+3"},
      {"NaN", "NaN"},     {"-Infinity", "-Infinity"}, {"1.", "\"1.\""}, {"", "\"\""},
  };
  for (const auto &[text, written] : rows)
    EXPECT_EQ(to_json(Value(Decimal{text}), JsonStyle::Compact, JsonDecimals::Number), written) << text;
  // The default stays the host's: the name of the type.
  EXPECT_EQ(to_json(Value(Decimal{"1.5"}), JsonStyle::Compact), "\"Decimal\"");
}

TEST(JsonWriter, DepthIsBounded) {
  // 2000 lists inside one another must end in an error with a code, not in an exhausted stack.
  Value deep = Value::list();
  Value cur = deep;
  for (int i = 0; i < 2000; ++i) {
    Value next = Value::list();
    cur.as_list().push_back(next);
    cur = next;
  }
  try {
    to_json(deep);
    FAIL();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "VALUE-TOO-DEEP");
  }
  Value self = Value::list({1});
  // A list that contains itself has no end, so only the depth bound stops the writer.
  self.as_list().push_back(self);
  EXPECT_THROW(to_json(self), ApplicationException);
  self.as_list().clear();  // break the cycle so the list is freed
}

}  // namespace
}  // namespace tarnwick::shared
