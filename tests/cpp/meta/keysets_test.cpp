// @BIND_KEYSET: the registry lookup over fake definition rows, the keyset
// placeholders and the replacement by BIND_SQL / BIND_SQL_OR.
#include <gtest/gtest.h>

#include "components/meta/constants_query.h"
#include "components/meta/keysets.h"
#include "meta_support.h"

namespace tarnwick::meta::testing {
namespace {

// Follows a keyset from its registry row to the SQL that takes the place of a @BIND_KEYSET
// construct. The helpers build definition rows in the nested form that the lookup reads, and the
// fixture serves them through a fake registry. Lookup picks rows by name and entity and extracts
// their queries and tables; placeholder filling puts argument values into a query. The replacement
// joins both steps and takes the argument values from a constants map whose keys come from
// bind_keyset_arg_name.
Value literal(Value v) { return Value::map({{"kind", "LITERAL"}, {"value", std::move(v)}}); }

// The row's own name gets the prefix F_, so a lookup that finds the row must have used the name in
// params. A null query or tables is left out of params rather than stored as null.
Value keyset_row(const std::string &name, const std::string &entity, Value query, Value tables = Value(),
                 Value unnamed = Value()) {
  ValueMap params{{"name", literal(name)}, {"entity", literal(entity)}};
  if (!query.is_null()) params.set("query", std::move(query));
  if (!tables.is_null()) params.set("tables", std::move(tables));
  return Value::map({{"name", "F_" + name}, {"params", Value(std::move(params))}, {"unnamed_dependencies", unnamed}});
}

Value tables_array(std::string kind, ValueList elements) {
  return Value::map({{"kind", std::move(kind)}, {"value", Value(std::move(elements))}});
}

// The fake reads rows at call time through this, so a test can assign new rows without binding
// again.
class Keysets : public MetaFixture {
 protected:
  void SetUp() override {
    MetaFixture::SetUp();
    table().definition_rows_by_function.bind([this](const std::string &function) {
      functions_read.push_back(function);
      return rows;
    });
  }
  Value rows = Value::list();
  std::vector<std::string> functions_read;
};

// Case is ignored, and a bare entity matches the last part of a stored qualified one: ORDERS finds
// Shop.Orders, but not MYORDERS, since the part must match whole. The fourth row matches but has
// no query and the fifth has null params; both are passed over without an error.
TEST_F(Keysets, LookupMatchesNameAndEntityInRowOrder) {
  rows = Value::list({keyset_row("Active", "Shop.Orders", literal("q1"), tables_array("array", {literal("'T1'")})),
                      keyset_row("ACTIVE", "orders", literal("q2")),
                      keyset_row("active", "MYORDERS", literal("q3")),
                      keyset_row("active", "orders", Value()),
                      Value::map({{"name", "x"}, {"params", Value()}})});
  const std::vector<Keyset> found = lookup_all_keysets_from_registry("active", "ORDERS");
  EXPECT_EQ(found, (std::vector<Keyset>{{"q1", {"T1"}}, {"q2", {}}}));
  EXPECT_EQ(functions_read, std::vector<std::string>{"KEYSET"});

  // A given entity with a namespace does not match a stored one without.
  auto [code, message] =
      coded_error<shared::UserException>([] { lookup_all_keysets_from_registry("active", "x.orders"); });
  EXPECT_EQ(code, "META-BIND-KEYSET-NOT-FOUND");
  EXPECT_EQ(message, "No keyset found with name='active' and entity='x.orders' in the registry.");
}

// The single match sits at index 150 of 200, so a lookup limited to the first rows would miss it.
TEST_F(Keysets, EveryRowIsExamined) {
  ValueList many;
  for (int i = 0; i < 200; ++i)
    many.push_back(i == 150 ? keyset_row("K", "E", literal("late")) : keyset_row("K" + std::to_string(i), "E",
                                                                                literal("other")));
  rows = Value(std::move(many));
  EXPECT_EQ(lookup_all_keysets_from_registry("k", "e"), (std::vector<Keyset>{{"late", {}}}));
}

TEST_F(Keysets, NoSessionAndNoQuery) {
  // Null from the registry means that there is no session and is an engine error; a list without a
  // usable row is the user's error.
  table().definition_rows_by_function.bind([](const std::string &) { return Value(); });
  auto [code, message] = coded_error<shared::ApplicationException>([] { lookup_all_keysets_from_registry("k", "e"); });
  EXPECT_EQ(code, "NO-REGISTRY-SQL-SESSION");
  EXPECT_EQ(message,
            "@bind_keyset registry lookup requires an active registry SQL session (set via "
            "registry_sql_session_scope).");

  table().definition_rows_by_function.bind(
      [](const std::string &) { return Value::list({keyset_row("K", "E", Value())}); });
  EXPECT_EQ(coded_error<shared::UserException>([] { lookup_all_keysets_from_registry("K", "E"); }).first,
            "META-BIND-KEYSET-NOT-FOUND");
}

TEST_F(Keysets, StoredQueryAndTableForms) {
  const Value unnamed = Value::map(
      {{"UNNAMED_TEXT", Value::map({{"value", "SELECT 1"}})},
       {"UNNAMED_INNER", Value::map({{"value", Value::map({{"value", "SELECT 2"}})}})},
       {"UNNAMED_PARAMS", Value::map({{"params", Value::map({{"value", Value::map({{"value", "SELECT 3"}})}})}})},
       {"UNNAMED_PLAIN", Value::map({{"params", Value::map({{"value", "SELECT 4"}})}})},
       {"UNNAMED_TABLES",
        Value::map({{"function", "ARRAY_CONSTRUCTOR"},
                    {"params", Value::map({{"expressions", tables_array("ARRAY", {literal("'A'"), literal("\"B\"")})}})}})}});
  auto ident = [](const char *ref) { return Value::map({{"kind", "identifier"}, {"value", ref}}); };
  // In a stored literal a doubled quote stands for one, so four quotes become two. An identifier
  // missing from the map gives null, not an error.
  const std::vector<std::pair<Value, Value>> queries = {
      {literal("SELECT id FROM t WHERE s = ''on''"), Value("SELECT id FROM t WHERE s = 'on'")},
      {Value::map({{"kind", "literal"}, {"value", "x''''y"}}), Value("x''y")},
      {ident("UNNAMED_TEXT"), Value("SELECT 1")},
      {ident("UNNAMED_INNER"), Value("SELECT 2")},
      {ident("UNNAMED_PARAMS"), Value("SELECT 3")},
      {ident("UNNAMED_PLAIN"), Value("SELECT 4")},
      {ident("UNNAMED_MISSING"), Value()},
  };
  for (const auto &[param, expected] : queries) {
    EXPECT_EQ(extract_string_value_from_param(param, unnamed), expected) << shared::py_repr(param);
  }
  EXPECT_TRUE(extract_string_value_from_param(ident("UNNAMED_TEXT"), Value()).is_null());

  // T3 is dropped because it is a bare string and not a literal entry. The second row yields no
  // tables because a direct array needs the kind in lower case, while the ARRAY inside
  // UNNAMED_TABLES, reached through its ARRAY_CONSTRUCTOR, is read.
  rows = Value::list(
      {keyset_row("K", "E", literal("a"), tables_array("array", {literal("'T1'"), literal("\"T2\""), Value("T3")})),
       keyset_row("K", "E", literal("b"), tables_array("ARRAY", {literal("T1")})),
       keyset_row("K", "E", literal("c"), Value::map({{"kind", "IDENTIFIER"}, {"value", "UNNAMED_TABLES"}}), unnamed)});
  EXPECT_EQ(lookup_all_keysets_from_registry("K", "E"),
            (std::vector<Keyset>{{"a", {"T1", "T2"}}, {"b", {}}, {"c", {"A", "B"}}}));
}

TEST(KeysetPlaceholders, FilledFromTheArguments) {
  ValueList ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(Value("v" + std::to_string(i)));
  struct Case {
    std::string query;
    ValueList args;
    std::string out;
  };
  // The whole digit run is the index, so $10 is the tenth argument and not the first followed by
  // 0, and $01 equals $1. Replacement is one pass: the inserted value $2 is not filled again.
  // Surplus arguments are ignored. U+0663 is a decimal digit with the value 3.
  const std::vector<Case> cases = {
      {"SELECT 1", {}, "SELECT 1"},
      {"SELECT 1", {Value(1)}, "SELECT 1"},
      {"$10 $1 $01", ten, "v10 v1 v1"},
      {"x = $1 OR y = $1", {Value(7)}, "x = 7 OR y = 7"},
      {"$a $$1 $", {Value("z")}, "$a $z $"},
      {"$1 $2 $3 $4", {Value(true), Value(-3), Value(), Value("$2")}, "True -3 NULL $2"},
      // Inside a quoted stretch the value is a string body of the language.
      {"name = '$1' AND n = $2", {Value("O'Brien"), Value(2)}, "name = 'O''Brien' AND n = 2"},
      {"s = 'it''s $1'", {Value("a'b")}, "s = 'it''s a''b'"},
      {"x = $\u0663", {Value(1), Value(2), Value(3)}, "x = 3"},
  };
  for (const Case &c : cases) EXPECT_EQ(substitute_placeholders(c.query, c.args, "K", "E"), c.out) << c.query;
  // Escaping inside quotes depends on the language: BigQuery puts a backslash before the quote and
  // doubles the backslash, where the default doubles the quote.
  EXPECT_EQ(substitute_placeholders("s = '$1'", {Value("a'b\\c")}, "K", "E", shared::LanguageEnum::BIGQUERY),
            "s = 'a\\'b\\\\c'");
}

// Argument numbers in the messages count the keyset name and entity first: $3 needs argument 3 + 2
// = 5, and two values make 4 provided. The first bad placeholder in the text decides, so $5 is
// reported and not $0. The long index exceeds 64 bits, yet adding 2 must give the exact number.
TEST(KeysetPlaceholders, RefusalsBeforeAnyReplacement) {
  const std::vector<std::tuple<std::string, ValueList, std::string, std::string>> cases = {
      {"$00", {Value(1)}, "META-BIND-KEYSET-INVALID-PLACEHOLDER",
       "Invalid placeholder $00 in keyset 'K': placeholder indices start at 1"},
      {"$1 $3", {Value(1), Value(2)}, "META-BIND-KEYSET-MISSING-ARG",
       "Placeholder $3 in keyset 'K' (entity: 'E') requires argument 5 in @bind_keyset, but only 4 arguments "
       "provided"},
      {"$1", {}, "META-BIND-KEYSET-MISSING-ARG",
       "Placeholder $1 in keyset 'K' (entity: 'E') requires argument 3 in @bind_keyset, but only 2 arguments "
       "provided"},
      {"$5 $0", {}, "META-BIND-KEYSET-MISSING-ARG",
       "Placeholder $5 in keyset 'K' (entity: 'E') requires argument 7 in @bind_keyset, but only 2 arguments "
       "provided"},
      {"$99999999999999999999999", {}, "META-BIND-KEYSET-MISSING-ARG",
       "Placeholder $99999999999999999999999 in keyset 'K' (entity: 'E') requires argument "
       "100000000000000000000001 in @bind_keyset, but only 2 arguments provided"},
      {"a = '$1'", {Value()}, "META-BIND-KEYSET-NULL-ARG",
       "Placeholder $1 in keyset 'K' (entity: 'E') stands inside a quoted string and cannot take a NULL argument"},
  };
  for (const auto &[query, args, code, message] : cases) {
    auto [c, m] = coded_error<shared::UserException>([&] { substitute_placeholders(query, args, "K", "E"); });
    EXPECT_EQ(c, code) << query;
    EXPECT_EQ(m, message) << query;
  }
}

TEST_F(Keysets, ConstructsBecomeTableSources) {
  // The key is made from the argument as written, quotes included, while the map holds the
  // evaluated value O'Brien. Filling the quoted placeholder doubles the apostrophe again.
  const std::string arg_key = bind_keyset_arg_name(T("'O''Brien'"));
  const Value consts = Value::map({{arg_key, "O'Brien"}});
  rows = Value::list({keyset_row("ONE", "E", literal("SELECT id FROM c WHERE n = '$1'"))});
  EXPECT_EQ(S(replace_bind_keyset_tokens(T("SELECT * FOR @BIND_KEYSET(ONE, E, 'O''Brien') é"), consts)),
            "SELECT * FOR BIND_SQL(SELECT id FROM c WHERE n = 'O''Brien') é");

  // Several matches give BIND_SQL_OR with its queries in row order, where a single match gave
  // BIND_SQL. One table is written as TABLE, two as TABLES with parentheses, and none drops the
  // clause.
  rows = Value::list({keyset_row("THREE", "E", literal("q1"), tables_array("array", {literal("T1")})),
                      keyset_row("THREE", "E", literal("q2"), tables_array("array", {literal("T2"), literal("T3")})),
                      keyset_row("THREE", "E", literal("q3"))});
  EXPECT_EQ(S(replace_bind_keyset_tokens(T("A @BIND_KEYSET(THREE, E) B @bind_keyset('three', \"e\") C"), Value())),
            "A BIND_SQL_OR(QUERY (q1) FOR TABLE T1, QUERY (q2) FOR TABLES (T2, T3), QUERY (q3)) B "
            "BIND_SQL_OR(QUERY (q1) FOR TABLE T1, QUERY (q2) FOR TABLES (T2, T3), QUERY (q3)) C");
  EXPECT_EQ(S(replace_bind_keyset_tokens(T("no construct @BIND_KEYSET(A, B"), Value())), "no construct @BIND_KEYSET(A, B");

  // Further arguments without constant values fail only where a placeholder needs them.
  EXPECT_EQ(S(replace_bind_keyset_tokens(T("@BIND_KEYSET(THREE, E, 1)"), Value::map())).substr(0, 12), "BIND_SQL_OR(");
  // A map that has entries but lacks this argument's key is refused, even though q1, q2 and q3
  // hold no placeholder. The empty map above was accepted with the same keysets.
  auto [code, message] = coded_error<shared::UserException>(
      [&] { replace_bind_keyset_tokens(T("@BIND_KEYSET(THREE, E, x + 1)"), Value::map({{"OTHER", 1}})); });
  EXPECT_EQ(code, "META-BIND-KEYSET-ARG-NOT-EVALUATED");
  EXPECT_EQ(message, "@bind_keyset argument 'x + 1' was not evaluated. Key '" + bind_keyset_arg_name(T("x + 1")) +
                         "' not found in const_values.");
  EXPECT_EQ(bind_keyset_arg_name(T("x + 1")).size(), 24u);
}

}  // namespace
}  // namespace tarnwick::meta::testing
