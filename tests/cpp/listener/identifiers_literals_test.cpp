// Identifiers, named constants, literals and typed literals, and the name
// tables behind them.
#include <gtest/gtest.h>

#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/name_tables.h"
#include "listener_fixture.h"

namespace tarnwick::parser::testing {
namespace {

// Checks how names and literals become entries, and the lookup tables that give types and reserved
// names. Most cases are rows of expression and expected JSON compared through item_shape; the
// others walk a text, find a node by its class name and render what the store holds under that
// node's id. One test fills the store by hand and runs an exit handler again, to show where an
// identifier gets its tables from. Errors are compared as one joined text from user_error.
struct Row {
  const char *expression;
  const char *shape;
};

// PI becomes a function without params in either case, but only as a whole, unqualified name: PI2
// and ns.PI stay feature identifiers. Values are kept as text, so 2.50 keeps its last zero.
// Backtick text is brought to the quoted form, so the single quote in it is doubled, and
// quote_style records how it was written. A typed literal carries the canonical type, so INT64
// gives BIGINT. Two minus signs cancel, so DECIMAL - '-2.5' gives 2.5, while INTERVAL keeps its
// sign as text in front of the value.
TEST(IdentifiersAndLiterals, EntryOfEachForm) {
  const Row rows[] = {
      {"PI", R"({"function": "PI", "params": [], "from": {}, "query_clause": "SELECT"})"},
      {"pi", R"({"function": "PI", "params": [], "from": {}, "query_clause": "SELECT"})"},
      {"PI2", R"({"function": "FEATURE_IDENTIFIER", "feature_used": "PI2", "context": "REGISTER_TOKEN", )"
              R"("namespace": "MAIN", "from": {}, "origins": "FeatureIdentifierDefault"})"},
      {"ns.PI", R"({"function": "FEATURE_IDENTIFIER", "feature_used": "NS.PI", "context": "REGISTER_TOKEN", )"
                R"("namespace": "MAIN", "from": {}, "origins": "FeatureIdentifierDefault"})"},
      {"-5", R"({"function": "FEATURE_LITERAL", "value": "-5", "type": "IntegerLiteral", "stylistic_form": "LITERAL", )"
             R"("query_clause": "SELECT"})"},
      {"2.50", R"({"function": "FEATURE_LITERAL", "value": "2.50", "type": "DecimalLiteral", )"
               R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"1E3", R"({"function": "FEATURE_LITERAL", "value": "1E3", "type": "DoubleLiteral", )"
              R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"TRUE", R"({"function": "FEATURE_LITERAL", "value": "TRUE", "type": "BooleanLiteral", )"
               R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"X'0A'", R"({"function": "FEATURE_LITERAL", "value": "X'0A'", "type": "BinaryLiteral", )"
                R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"'it''s'", R"({"function": "FEATURE_LITERAL", "value": "it''s", "type": "StringLiteral", )"
                  R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"`it's`", R"({"function": "FEATURE_LITERAL", "value": "it''s", "type": "StringLiteral", )"
                 R"("stylistic_details": {"quote_style": "BACKTICK"}, "stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"INT64 '7'", R"({"function": "FEATURE_LITERAL", "value": "7", "type": "BIGINT", "stylistic_form": "LITERAL", )"
                    R"("query_clause": "SELECT"})"},
      {"FLOAT64 '1.5'", R"({"function": "FEATURE_LITERAL", "value": "1.5", "type": "DOUBLE", )"
                        R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"INTERVAL - '3 days'", R"({"function": "FEATURE_LITERAL", "value": "- 3 days", "type": "INTERVAL", )"
                              R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"INTERVAL '3 days'", R"({"function": "FEATURE_LITERAL", "value": "3 days", "type": "INTERVAL", )"
                            R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      // A sign before a numeric typed literal acts on the number.
      {"BIGINT - '5'", R"({"function": "FEATURE_LITERAL", "value": "-5", "type": "BIGINT", "stylistic_form": "LITERAL", )"
                       R"("query_clause": "SELECT"})"},
      {"DECIMAL - '-2.5'", R"({"function": "FEATURE_LITERAL", "value": "2.5", "type": "DECIMAL", )"
                           R"("stylistic_form": "LITERAL", "query_clause": "SELECT"})"},
      {"INT + '5'", R"({"function": "FEATURE_LITERAL", "value": "5", "type": "INT", "stylistic_form": "LITERAL", )"
                    R"("query_clause": "SELECT"})"},
  };
  for (const Row &row : rows) EXPECT_EQ(item_shape(row.expression), row.shape) << row.expression;
}

TEST(IdentifiersAndLiterals, KindsOfIdentifiers) {
  // The row field's name is a field identifier, then a field literal under
  // the same id; an alias of a FROM relation is an other identifier.
  Walked w = walk_text("SELECT ROW(1 AS pi) FROM t AS _a, u");
  // The field is named pi on purpose: as a row field's name it is an identifier and not the
  // constant PI.
  Value field = find_node(w, "FieldIdentifierDefault");
  // The whole list is rendered because last_entry would return just the literal and hide the
  // identifier registered before it.
  Value tokens = w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(field));
  EXPECT_EQ(render(w, tokens, layout_keys()),
            R"([{"function": "FIELD_IDENTIFIER", "feature_used": "PI", "context": "REGISTER_TOKEN", "namespace": "MAIN", )"
            R"("origins": "FieldIdentifierDefault"}, {"function": "FIELD_LITERAL", "value": "PI", "type": "FieldLiteral"}])");
  EXPECT_EQ(render(w, last_entry(w, find_node(w, "IdentifierDefault")), layout_keys()),
            R"({"function": "OTHER_IDENTIFIER", "feature_used": "_A", "context": "REGISTER_TOKEN", "namespace": "MAIN", )"
            R"("origins": "IdentifierDefault"})");
  // The search is in pre-order, so of the two relations t and u it returns t.
  EXPECT_EQ(render(w, last_entry(w, find_node(w, "NamespaceIdentifierDefault")), layout_keys()),
            R"({"function": "NAMESPACE_IDENTIFIER", "feature_used": "T", "context": "REGISTER_TOKEN", "namespace": "MAIN", )"
            R"("origins": "NamespaceIdentifierDefault"})");
}

TEST(IdentifiersAndLiterals, TableScopeComesFromTheEnclosingQuery) {
  Walked w = walk_text("SELECT a");
  // The two lists are paired by index: T1 with _A, T2 with no alias, T1 again with _B. The
  // expected from map has one key per table, so the later alias of T1 wins and T2 maps to null.
  w.store->set_value(AntlrSetValueEnum::QUERY_PROPERTIES_SUBQUERY,
                     Value(shared::ValueMap{{"tables", Value::list({Value("T1"), Value("T2"), Value("T1")})},
                                            {"aliases", Value::list({Value("_A"), Value(), Value("_B")})}}));
  Value id = first_item_expression(w);
  // The scope must be in the store before the handler runs, as the handler reads it while building
  // the entry. last_entry then picks the end of the node's list, which is the entry made by this
  // call.
  lorvask_handlers().exit_handler("FeatureIdentifierDefault")(*w.listener, find_node(w, "FeatureIdentifierDefault"));
  EXPECT_EQ(render(w, last_entry(w, id), layout_keys()),
            R"({"function": "FEATURE_IDENTIFIER", "feature_used": "A", "context": "REGISTER_TOKEN", "namespace": "MAIN", )"
            R"("from": {"T1": "_B", "T2": null}, "origins": "FeatureIdentifierDefault"})");
}

TEST(IdentifiersAndLiterals, TypedLiteralErrorsAndCounter) {
  // The second location is where the last token starts, not where it ends: '1' opens at column 15
  // and closes at 17.
  EXPECT_EQ(user_error("SELECT HUGEINT '1'"),
            "LITERAL-TYPE-NON-SUPPORTED|Literal type constructor HUGEINT is not supported.|[[1, 7], [1, 15]]|null");
  // The alias is what fills the extensions here; the HUGEINT text above has no alias and gives
  // null. The name is reported upper-cased, as the clean-up leaves it.
  EXPECT_EQ(user_error("SELECT DATE - '2024-01-01' AS d"),
            "LITERAL-SIGN-NOT-SUPPORTED|A sign is not supported before a literal of type DATE.|[[1, 7], [1, 14]]|"
            R"({"feature_name": "D", "context": "This error occurred while defining feature 'D'"})");
  // A typed literal takes the next declaration number, between its neighbours.
  Walked w = walk_text("SELECT 1 + DATE '2024-01-01' + 2");
  // Numbers start at 0 and follow the text. find_node returns the first IntegerLiteral, which is 1
  // and has number 0, so the DATE literal must have number 1.
  std::vector<int64_t> orders;
  for (const char *cls : {"IntegerLiteral", "TypeConstructor"})
    orders.push_back(last_entry(w, find_node(w, cls)).as_map().at("declaration_order").as_int());
  EXPECT_EQ(orders, (std::vector<int64_t>{0, 1}));
}

TEST(IdentifiersAndLiterals, NameTables) {
  // The lookup is case-sensitive and returns a name it has no mapping for unchanged, so int32
  // comes back as it is. Callers have to pass upper-cased names to get the canonical type.
  EXPECT_EQ(get_canonical_type("INT32"), "INT");
  EXPECT_EQ(get_canonical_type("INTEGER"), "INT");
  EXPECT_EQ(get_canonical_type("int32"), "int32");
  EXPECT_EQ(get_canonical_type("DECIMAL"), "DECIMAL");
  EXPECT_EQ(get_operators_that_look_like_functions().size(), 14u);
  // binds is the test's own copy. Adding to it must not show in the next call, which still has to
  // give the five names in this order.
  std::vector<std::string> binds = get_bind_functions();
  binds.push_back("X");
  EXPECT_EQ(get_bind_functions(),
            (std::vector<std::string>{"BIND_VALUES", "BIND_VALUE", "BIND_COLUMNS", "BIND_SQL", "BIND_SQL_OR"}));
  ValueList stack{Value(1), Value(2), Value(3)};
  // The last element is removed and returned. On an empty list the result is null, where calling
  // back() on an empty vector would be undefined.
  EXPECT_EQ(safe_pop(stack), Value(3));
  EXPECT_EQ(stack.size(), 2u);
  ValueList empty;
  EXPECT_TRUE(safe_pop(empty).is_null());
}

}  // namespace
}  // namespace tarnwick::parser::testing
