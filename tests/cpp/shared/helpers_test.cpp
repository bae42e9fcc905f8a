// Name, list and text helpers.
#include <gtest/gtest.h>

#include <cctype>

#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/text_helpers.h"

namespace tarnwick::shared {
namespace {

using Strings = std::vector<std::string>;

// Covers small free functions on names, lists and text, mostly through tables of input and
// expected result. The functions keep no state between calls, so the tests need no setup and can
// run in any order. Edge cases carry most of the weight: empty input, null items, trailing
// newlines, and input so deep or long that the helper must refuse it with an exception.
TEST(Names, IsValidName) {
  struct Case {
    const char *name;
    bool valid;
  };
  for (const Case &c : std::vector<Case>{{"7", true},
                                         {"a.b/c:d@e#f_g", true},
                                         {"_a", false},
                                         {".a", false},
                                         {"-a", false},
                                         {"a b", false},
                                         {"a-b", false},
                                         {"", false},
                                         {"abc\n", false},
                                         {"\xc3\xa9", false}})
    EXPECT_EQ(is_valid_name(c.name), c.valid) << c.name;
}

// The split is at the last dot. No dot gives nullopt, while a leading dot gives an empty
// namespace, and callers can tell the two apart.
TEST(Names, GetNamespace) {
  EXPECT_EQ(get_namespace("a.b.c"), (std::pair<std::optional<std::string>, std::string>{"a.b", "c"}));
  EXPECT_EQ(get_namespace("abc"), (std::pair<std::optional<std::string>, std::string>{std::nullopt, "abc"}));
  EXPECT_EQ(get_namespace(".x"), (std::pair<std::optional<std::string>, std::string>{"", "x"}));
}

TEST(Lists, SmallHelpers) {
  ValueList arr{1, 2};
  // A negative index yields the default; it does not count from the end.
  EXPECT_EQ(get_item_at_idx(arr, -1, "d"), Value("d"));
  EXPECT_EQ(get_item_at_idx(arr, 2), Value());
  EXPECT_EQ(get_item_at_idx(arr, 1), Value(2));
  EXPECT_EQ(empty_dict_if_none("k", Value()), Value::map());
  // Only null is dropped; 0 is a real value and stays.
  EXPECT_EQ(empty_dict_if_none("k", 0), Value::map({{"k", 0}}));
  EXPECT_EQ(Value(remove_nones({1, Value(), 2})), Value::list({1, 2}));
  EXPECT_EQ(flatten_dicts({}), Value::map());
  // On a duplicate key the later map wins, so "a" ends as 4.
  EXPECT_EQ(flatten_dicts({Value::map({{"a", 1}, {"b", 2}}), Value::map({{"c", 3}, {"a", 4}})}),
            Value::map({{"a", 4}, {"b", 2}, {"c", 3}}));
  EXPECT_THROW(flatten_dicts({1}), TypeError);
}

TEST(Lists, Deduplicate) {
  EXPECT_EQ(deduplicate_preserve_order(Strings{"b", "a", "b"}), (Strings{"b", "a"}));
  // 1, true and 1.0 compare equal, so the first stands for all three; the text "1" is distinct,
  // and null is kept once.
  EXPECT_EQ(Value(deduplicate_preserve_order(ValueList{1, true, 1.0, "1", Value(), Value()})),
            Value::list({1, "1", Value()}));
  EXPECT_THROW(deduplicate_preserve_order(ValueList{Value::list()}), TypeError);
}

// Minimal host object with the type name and "value" attribute that the identifier helper works
// with. Its repr appears in the expected error text further down.
struct Ident : HostObject {
  explicit Ident(std::string v) : v(std::move(v)) {}
  std::string type_name() const override { return "IdentifierExpr"; }
  std::string repr() const override { return "IdentifierExpr(" + v + ")"; }
  std::optional<Value> get_attr(std::string_view name) const override {
    return name == "value" ? std::optional<Value>(Value(v)) : std::nullopt;
  }
  std::string v;
};

TEST(Lists, DeduplicateIdentifierExpr) {
  // a1 and a2 are separate objects with the same name, so dropping a2 shows that identifiers are
  // compared by their value, and a1 survives as the first one.
  Value a1(std::make_shared<Ident>("a")), a2(std::make_shared<Ident>("a")), b(std::make_shared<Ident>("b"));
  ValueList out = deduplicate_identifier_expr_preserve_order({a1, b, a2});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], a1);
  try {
    deduplicate_identifier_expr_preserve_order({a1, "text"});
    FAIL();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "IMPOSSIBLE-TO-DEDUPLICATE");
    // The outer message embeds the repr of the whole list and of the inner exception, so a change
    // to either repr changes this text.
    EXPECT_EQ(e.message(),
              "Impossible to deduplicate arr=[IdentifierExpr(a), 'text'] because "
              "e=ApplicationException('ITEM-IS-NOT-AN-IDENTIFIER-EXPR', \"item='text' is not an IdentifierExpr\")");
  }
}

TEST(Lists, FlattenIsBounded) {
  ValueList nested{1, Value::list({2, Value::list({3, 4})}), 5};
  EXPECT_EQ(Value(flatten_nested_array(nested)), Value::list({1, 2, 3, 4, 5}));
  // Builds 1000 nested lists. Copies of a list Value share their storage, so pushing through cur
  // extends the structure that deep holds.
  Value deep = Value::list();
  Value cur = deep;
  for (int i = 0; i < 1000; ++i) {
    Value next = Value::list();
    cur.as_list().push_back(next);
    cur = next;
  }
  EXPECT_THROW(flatten_nested_array(deep.as_list()), ApplicationException);
}

TEST(Lists, SubtractAndReplace) {
  // Each item on the right removes one occurrence, the first: "a" and "c" go, the second "a"
  // stays, and "d" has nothing to remove. The _all form below removes every "a".
  EXPECT_EQ(subtract_arrays_ordered({"a", "b", "a", "c"}, {"a", "c", "d"}), (Strings{"b", "a"}));
  EXPECT_EQ(subtract_arrays_all({"a", "b", "a", "c"}, {"a"}), (Strings{"b", "c"}));
  EXPECT_EQ(replace_item_by_items(Strings{"x", "*", "y", "*"}, "*", Strings{"a", "b"}), (Strings{"x", "a", "b", "y", "a", "b"}));
  EXPECT_THROW(replace_item_by_items(ValueList{1}, "*", ValueList{}), TypeError);
}

TEST(Text, Replacements) {
  EXPECT_EQ(replace_at_start("abc", "", "X"), "Xabc");
  EXPECT_EQ(replace_at_start("abcab", "ab", "X"), "Xcab");
  EXPECT_EQ(replace_at_start("abc", "b", "X"), "abc");
  // Patterns apply in turn to the running result: after "ab" becomes "X" there is no "b" left to
  // replace.
  EXPECT_EQ(replace_multiple("abc", {"ab", "b"}, "X"), "Xc");
  // An empty pattern matches before each character and at the end. In the next case matches are
  // taken from the left without overlap, so "aaa" becomes "ba".
  EXPECT_EQ(replace_multiple("ab", {""}, "-"), "-a-b-");
  EXPECT_EQ(replace_multiple("aaa", {"aa"}, "b"), "ba");
  EXPECT_EQ(replace_multiple_at_start("abc", {"ab", "a"}, "X"), "Xc");
}

TEST(Text, IsLike) {
  struct Case {
    const char *pattern, *content;
    bool match;
  };
  // % stands for any run of characters except a newline, and the pattern must cover the whole
  // content, so "abc" rejects "abc\n". The rest acts as a regular expression: "." matches any
  // letter, groups and classes work, and "_" is just an underscore.
  for (const Case &c : std::vector<Case>{{"ab%", "abcdef", true},
                                         {"%cd%", "abcdef", true},
                                         {"a_c", "abc", false},
                                         {"a.c", "abc", true},
                                         {"a%", "a\nb", false},
                                         {"abc", "abc\n", false},
                                         {"%b%b", "abab", true},
                                         {"(a|b)%", "bcd", true},
                                         {"[ab]c", "dc", false}})
    EXPECT_EQ(is_like(c.pattern, c.content), c.match) << c.pattern << " / " << c.content;
  EXPECT_THROW(is_like("(a", "a"), ValueError);
  EXPECT_TRUE(is_like("%x", std::string(200000, 'a') + "x"));  // no deep recursion
  // Alternation over a million characters is refused with a ValueError, while the same pattern
  // accepts 4000.
  EXPECT_THROW(is_like("(a|b)%", std::string(1000000, 'a')), ValueError);
  EXPECT_TRUE(is_like("(a|b)%", std::string(4000, 'a')));
}

TEST(Text, TransformOutsideQuotes) {
  auto lower = [](std::string_view ch) {
    std::string s(ch);
    // The cast to unsigned char is required, as tolower is undefined for negative char values.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Single quotes and backticks protect their contents, double quotes do not, so "T" is lowered.
  // The apostrophe inside the backticks opens no string.
  EXPECT_EQ(transform_outside_quotes("SELECT 'KEEP' AS `Col'X` FROM \"T\"", lower),
            "select 'KEEP' as `Col'X` from \"t\"");
  EXPECT_EQ(transform_outside_quotes("A 'it''S' B", lower), "a 'it''S' b");
  // An unclosed quote protects everything up to the end.
  EXPECT_EQ(transform_outside_quotes("A 'OPEN", lower), "a 'OPEN");
}

TEST(Text, ParseDuration) {
  EXPECT_EQ(parse_duration("1.5h"), 5400.0);
  // Written as a product so that both sides round to the same double.
  EXPECT_EQ(parse_duration("10ms"), 10 * 0.001);
  EXPECT_EQ(parse_duration("0d"), 0.0);
  EXPECT_EQ(parse_duration("2m"), 120.0);
  // A number needs digits on both sides of a dot and a lower-case unit directly after it; signs,
  // spaces and a trailing newline are refused.
  for (const char *bad : {"1 s", "1S", ".5s", "1.s", "5", "5s\n", "-1s", ""})
    EXPECT_EQ(parse_duration(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tarnwick::shared
