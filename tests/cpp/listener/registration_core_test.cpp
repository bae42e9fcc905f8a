// Registration core: expression, literal and identifier entries with their
// positions, declaration order and query clause; clause tracking; located
// user errors and strict-syntax infringements.
#include <algorithm>
#include <gtest/gtest.h>

#include "shared/pyrepr.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "listener_fixture.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::testing {
namespace {

using K = AntlrSetValueEnum;

Value entries(const Walked &w, K key, const std::string &class_name) {
  return w.store->get_value(key, get_hash_native(find_node(w, class_name)));
}

TEST(RegistrationCore, ExpressionLiteralAndIdentifierEntriesInKeyOrder) {
  Walked w = walk_text("SELECT a + 1 AS total WHERE b > 2");
  EXPECT_EQ(render(w, entries(w, K::REGISTER_FEATURE, "ArithmeticBinary")),
            R"([{"function": "ADD", "params": ["#A", "#1"], "start_line": 1, "start_column": 7, "stop_line": 1, )"
            R"("stop_column": 11, "param_positions": [{"start_line": 1, "start_column": 7, "stop_line": 1, )"
            R"("stop_column": 7}, {"start_line": 1, "start_column": 11, "stop_line": 1, "stop_column": 11}], )"
            R"("declaration_order": 1, "stylistic_form": "OPERATOR", "query_clause": "SELECT"}])");
  // The comparison is registered on the predicated node, inside WHERE.
  Value where = walk_node(find_node(w, "QuerySpecification"))->label("where");
  EXPECT_EQ(render(w, last_entry(w, where), layout_keys()),
            R"({"function": "GREATER_THAN", "params": ["#B", "#2"], "stylistic_form": "OPERATOR", )"
            R"("query_clause": "WHERE"})");
  EXPECT_EQ(render(w, entries(w, K::REGISTER_TOKEN, "IntegerLiteral")),
            R"([{"function": "FEATURE_LITERAL", "value": "1", "type": "IntegerLiteral", "start_line": 1, )"
            R"("start_column": 11, "stop_line": 1, "stop_column": 11, "declaration_order": 0, )"
            R"("stylistic_form": "LITERAL", "query_clause": "SELECT"}])");
  EXPECT_EQ(render(w, entries(w, K::REGISTER_TOKEN, "FeatureIdentifierDefault")),
            R"([{"function": "FEATURE_IDENTIFIER", "feature_used": "A", "context": "REGISTER_TOKEN", )"
            R"("namespace": "MAIN", "from": {}, "origins": "FeatureIdentifierDefault", "start_line": 1, )"
            R"("start_column": 7, "stop_line": 1, "stop_column": 7}])");
  // The name a SELECT item defines is registered by the item's own handler.
  Value name_entry =
      w.store->get_value(K::REGISTER_TOKEN, get_hash_native(walk_node(find_node(w, "SelectSingle"))->label("asname")));
  if (name_entry.is_list() && name_entry.as_list().size() == 1) name_entry = name_entry.as_list().front();
  ASSERT_TRUE(name_entry.is_map()) << shared::py_str(name_entry);
  // The store resolves FEATURE_OR_FIELD_IDENTIFIER to the feature form.
  EXPECT_EQ(name_entry.as_map().find("function")->as_string(), "FEATURE_IDENTIFIER");
  EXPECT_EQ(name_entry.as_map().find("context")->as_string(), "AS_NAME");
  EXPECT_EQ(w.listener->_declaration_counter, 4);
}

TEST(RegistrationCore, ClauseStateFollowsTheWalk) {
  // Every node after the where part of a query body is in WHERE;
  // the state returns to none after the query.
  Walked w = walk_text("SELECT 1 WHERE 2 = 3");
  EXPECT_FALSE(w.listener->_current_query_clause.has_value());
  EXPECT_TRUE(w.listener->_query_clause_stack.empty());
  Walked plain = walk_text("SELECT x + 1");
  EXPECT_EQ(render(plain, last_entry(plain, first_item_expression(plain)), layout_keys()),
            R"({"function": "ADD", "params": ["#X", "#1"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})");
}

TEST(RegistrationCore, FeatureOptionsOverrideAndDefaults) {
  Walked w = walk_text("SELECT a");
  Lorvask &l = *w.listener;
  const Value node = first_item_expression(w);
  Lorvask::FeatureOptions options;
  options.token_hash = "";  // empty: the node's own id
  // Keys of the handler's mapping keep their place; computed keys win.
  options.additional_params =
      Value(shared::ValueMap{{"function", Value("OTHER")}, {"start_line", Value(99)}, {"extra", Value(1)}});
  options.stylistic_details = Value::map();
  l._register_feature(node, "F", Value::list(), options);
  EXPECT_EQ(render(w, last_entry(w, node)),
            R"({"function": "OTHER", "params": [], "start_line": 1, "extra": 1, "start_column": 7, )"
            R"("stop_line": 1, "stop_column": 7, "declaration_order": 0})");
  // An equal entry under the same id is kept once.
  Walked again = walk_text("SELECT a");
  again.listener->_register_token(first_item_expression(again));
  EXPECT_EQ(again.store->get_value(K::REGISTER_TOKEN, get_hash_native(first_item_expression(again))).as_list().size(),
            2u);  // FEATURE_IDENTIFIER with "from" and the plain token entry
  again.listener->_register_token(first_item_expression(again));
  EXPECT_EQ(again.store->get_value(K::REGISTER_TOKEN, get_hash_native(first_item_expression(again))).as_list().size(),
            2u);
}

// The parameters of an entry made from a list, or from operand nodes, are
// the entry a host list of the same values makes.
TEST(RegistrationCore, ParametersGivenAsListsOrOperandsMakeTheSameEntry) {
  const std::string text = "SELECT f(a, b, c, d, e, 1)";
  auto nested = [](size_t n) {
    ValueList items;
    for (size_t i = 0; i < n; ++i) items.push_back(i % 3 == 0 ? Value() : Value(std::to_string(i)));
    return items;
  };
  // Items of every kind the list encodes (nulls, digits, texts, node keys,
  // nested lists and maps), and lists past the short inline room.
  const std::vector<ValueList> lists = {
      {},
      {Value("x"), Value(), Value("007"), Value("ID_ABCDEFGH")},
      {Value(nested(3)), Value(shared::ValueMap{{"k", Value(1)}}), Value(true)},
      nested(17),
      nested(40),
  };
  for (const ValueList &items : lists) {
    Walked as_value = walk_text(text), as_list = walk_text(text);
    const Value node = first_item_expression(as_value);
    as_value.listener->_register_feature(node, "F", Value(ValueList(items)));
    as_list.listener->_register_feature(first_item_expression(as_list), "F", ValueList(items));
    EXPECT_EQ(render(as_list, last_entry(as_list, first_item_expression(as_list))),
              render(as_value, last_entry(as_value, node)))
        << items.size() << " items";
  }
  // Operand nodes: their display values and positions, as the handlers
  // gave them before (more operands than the inline room, too).
  Walked by_value = walk_text(text), by_operands = walk_text(text);
  auto operands = [](const Walked &w) {
    ValueList out;
    for (auto &[cls, children] : w.listener->get_children_by_classname(find_node(w, "GenericFunction")))
      if (cls == "Expression") out = children;
    return out;
  };
  const ValueList given = operands(by_value);
  ASSERT_EQ(given.size(), 6u);
  ValueList displays;
  for (const Value &o : given) displays.push_back(by_value.listener->display(o));
  Lorvask::FeatureOptions options = Lorvask::special_form(StylisticFormEnum::FUNCTION);
  options.param_contexts = given;
  by_value.listener->_register_feature(first_item_expression(by_value), "G", Value(std::move(displays)), options);
  by_operands.listener->_register_operands(first_item_expression(by_operands), "G", operands(by_operands),
                                           Lorvask::special_form(StylisticFormEnum::FUNCTION));
  const std::string expected = render(by_value, last_entry(by_value, first_item_expression(by_value)));
  EXPECT_NE(expected.find(R"("params": ["#A", "#B", "#C", "#D", "#E", "#1"])"), std::string::npos) << expected;
  EXPECT_EQ(render(by_operands, last_entry(by_operands, first_item_expression(by_operands))), expected);
}

TEST(RegistrationCore, QuotedIdentifierAndNamespace) {
  Walked w = walk_text("SELECT \"my col\" + 1");
  Value id = find_node(w, "FeatureIdentifierDefault");
  EXPECT_EQ(render(w, last_entry(w, id), layout_keys()),
            R"({"function": "FEATURE_IDENTIFIER", "feature_used": "MY COL", "context": "REGISTER_TOKEN", )"
            R"("namespace": "MAIN", "from": {}, "origins": "FeatureIdentifierDefault", )"
            R"("stylistic_details": {"quoted": true}})");
  // While a named query is walked, identifiers carry its name; a nested
  // query turns plain tokens and literals into fields.
  w.store->set_value(K::NAMED_QUERY_DETAILS, Value("SALES"));
  w.store->set_value(K::NESTED_QUERY_NAME, Value("ID_NESTED"));
  w.listener->_register_token(id);
  w.listener->_register_literal(find_node(w, "IntegerLiteral"));
  Value tokens = w.store->get_value(K::REGISTER_TOKEN, get_hash_native(id));
  EXPECT_EQ(render(w, tokens.as_list().back(), layout_keys()),
            R"({"function": "FIELD_IDENTIFIER", "feature_used": "MY COL", "context": "REGISTER_TOKEN", )"
            R"("namespace": "SALES", "origins": "FeatureIdentifierDefault", "stylistic_details": {"quoted": true}, )"
            R"("nested_query_name": "ID_NESTED"})");
  EXPECT_EQ(render(w, last_entry(w, find_node(w, "IntegerLiteral")), layout_keys()),
            R"({"function": "FIELD_LITERAL", "value": "1", "type": "IntegerLiteral", "stylistic_form": "LITERAL", )"
            R"("nested_query_name": "ID_NESTED"})");
}

TEST(RegistrationCore, FullNamesAndChildrenByClass) {
  Walked w = walk_text("SELECT f(a, b, 1)");
  Lorvask &l = *w.listener;
  Value id = find_node(w, "FeatureIdentifierDefault");
  EXPECT_EQ(l.get_feature_full_name(id, std::string("SALES")), "SALES.A");
  EXPECT_EQ(l.get_feature_full_name(id, std::string("_X")), "A");
  EXPECT_EQ(l.get_feature_full_name(id), "A");
  auto groups = l.get_children_by_classname(find_node(w, "GenericFunction"));
  std::vector<std::string> summary;
  for (const auto &[cls, nodes] : groups) summary.push_back(cls + ":" + std::to_string(nodes.size()));
  EXPECT_EQ(summary, (std::vector<std::string>{"FunctionIdentifier:1", "Terminal:4", "Expression:3"}));
}

TEST(RegistrationCore, ActionsCarryTheStatementNumber) {
  Walked w = walk_text("SELECT 1; DESCRIBE a");
  std::vector<std::string> stamped;
  for (const Value &a : w.store->get_actions().as_list())
    stamped.push_back(shared::py_str(*a.as_map().find("action_type")) + "@" +
                      std::to_string(a.as_map().find("query_num")->as_int()));
  EXPECT_EQ(stamped, (std::vector<std::string>{"CorvexActionType.CREATE_FEATURES@0", "CorvexActionType.SELECT_FEATURES@0",
                                      "CorvexActionType.DESCRIBE@1"}));
  // A record appended later takes the listener's current number.
  w.listener->query_num = 7;
  w.listener->append_action(Value(shared::ValueMap{{"action_type", Value("EXPLAIN")}}));
  EXPECT_EQ(render(w, w.store->get_actions().as_list().back()), R"({"action_type": "EXPLAIN", "query_num": 7})");
}

// The request parse lets a statement's feature list take the store's own
// entries, where a walk whose store is kept copies them: the actions are
// the same for statements whose entries are listed twice (CREATE ... AS
// SELECT), commented, shared by nodes over the same tokens or nested.
TEST(RegistrationCore, FeatureListsTakingTheStoresEntriesEqualCopies) {
  auto actions = [](const std::string &text, bool store_dropped) {
    Walked w;
    HostParse parsed = parse_host_tree(clean_query(text));
    w.tree = parsed.tree;
    w.store = std::make_shared<GlobalListenerState>(lorvask_default_contexts());
    w.store->set_store_dropped_after_walk(store_dropped);
    w.listener = std::make_unique<Lorvask>(w.store, nullptr);
    walk(*w.listener, w.tree->root(), true);
    return shared::py_repr(w.store->get_actions());
  };
  for (const char *text : {
           "SELECT A FOR A := ARRAY[1, 2, 1, 'x', NULL, TRUE, 1.5]",
           "CREATE FEATURES IN tw.a AS SELECT 1 AS P, P + 1 AS Q",
           "-- the answer\nSELECT X := 41 + 1, -- and one more\n Y := X + 1",
           "SELECT ((1)), (1) + (1), ROW(1 AS a, ARRAY[1] AS b) AS R",
           "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING "
           "(SELECT SUM(v) AS s) KEY K) SELECT K, T FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2])])",
           "START TRANSACTION; SELECT X := 1, Y := X + 1; DESCRIBE Y; COMMIT",
       }) {
    const std::string copied = actions(text, false);
    EXPECT_EQ(actions(text, true), copied) << text;
    EXPECT_NE(copied, "[]") << text;
  }
}

// User errors carry the node's locations and, inside a named SELECT item,
// the feature being defined.
TEST(RegistrationCore, LocatedUserErrors) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"SELECT -a AS total", R"(UNARY-OPERATOR-NOT-SUPPORTED|Unary operator not supported for "-A" |[[1, 7], [1, 8]]|)"
                             R"({"feature_name": "TOTAL", "context": "This error occurred while defining feature 'TOTAL'"})"},
      {"SELECT -a", R"(UNARY-OPERATOR-NOT-SUPPORTED|Unary operator not supported for "-A" |[[1, 7], [1, 8]]|null)"},
      {"SELECT total := 1 +\n -a", R"(UNARY-OPERATOR-NOT-SUPPORTED|Unary operator not supported for "-A" |[[2, 1], [2, 2]]|)"
                                   R"({"feature_name": "TOTAL", "context": "This error occurred while defining feature 'TOTAL'"})"},
      {"SELECT ?", R"(POSITIONAL-PARAMETER-NOT-SUPPORTED|Positional parameter ? is not supported: write $n with the )"
                   R"(position n of the input.|[[1, 7]]|null)"},
  };
  for (const Case &c : cases) EXPECT_EQ(user_error(c.text), c.expected) << c.text;
}

TEST(RegistrationCore, InfringementsNameTheFeature) {
  EXPECT_EQ(infringements("SELECT LIST(1) AS total, LIST(2)"),
            (std::vector<std::string>{"USE-ARRAY: Use ARRAY() instead of LIST() (defining feature TOTAL) @1:7 @1:13",
                                      "USE-ARRAY: Use ARRAY() instead of LIST() @1:25 @1:31"}));
}

TEST(RegistrationCore, PositionsOfLeavesAndPropertyPositions) {
  Walked w = walk_text("ALTER FEATURE f SET POSITION AFTER price, POSITION 3, POSITION HIDE, x = 1");
  Value leaf = walk_node(find_node(w, "IntegerLiteral"))->children().front();
  EXPECT_EQ(render(w, get_position_info(leaf)),
            R"({"start_line": null, "start_column": null, "stop_line": null, "stop_column": null})");
  // Errors at a token are located at the token.
  EXPECT_EQ(render(w, get_error_locations(leaf)), "[[1, 73]]");
  std::vector<std::string> positions;
  const Value properties = walk_node(find_node(w, "PropertyAssignments"))->accessor("property_");
  for (const Value &p : properties.as_list()) {
    auto found = _extract_position(*w.listener, p);
    positions.push_back(found ? found->keyword + (found->argument ? " " + *found->argument : "") : "none");
  }
  EXPECT_EQ(positions, (std::vector<std::string>{"AFTER PRICE", "ABSOLUTE 3", "HIDE", "none"}));
}

}  // namespace
}  // namespace tarnwick::parser::testing

namespace tarnwick::parser::testing {
namespace {

// The walk finds handlers by node class; these are the hooks of the core.
TEST(RegistrationCore, HookNames) {
  std::vector<std::string> expected = {
      "enterStandaloneType", "exitAnd", "exitArithmeticBinary", "exitArithmeticUnary", "exitArrayConstructor",
      "exitArrayType", "exitAtLiteralExpression", "exitBinaryLiteral", "exitBitwiseBinary", "exitBitwiseNot",
      "exitBitwiseShiftRight", "exitBooleanLiteral", "exitCaseWhen", "exitCaseWhenValue", "exitChainableFunction",
      "exitDecimalLiteral", "exitDecimalType", "exitDoubleLiteral", "exitFeatureIdentifierDefault",
      "exitFieldIdentifierDefault", "exitGenericFunction", "exitIdentifierDefault", "exitIntegerLiteral",
      "exitLogicalNot", "exitNamespaceIdentifierDefault", "exitOr", "exitParameter", "exitParenthesizedExpression",
      "exitPredicated", "exitRowConstructor", "exitRowField", "exitRowType", "exitScalarType", "exitScalarTypeAlias",
      "exitStandaloneType", "exitStringLiteral", "exitTimestampType", "exitTypeConstructor"};
  // The call-syntax families add their own hooks to the same table.
  auto names = lorvask_handlers().hook_names();
  for (const auto &hook : expected) EXPECT_NE(std::find(names.begin(), names.end(), hook), names.end()) << hook;
  HandlerTable table;
  table.on_exit("Or", [](Lorvask &, const Value &) {});
  EXPECT_THROW(table.on_exit("Or", [](Lorvask &, const Value &) {}), std::logic_error);
}

}  // namespace
}  // namespace tarnwick::parser::testing
