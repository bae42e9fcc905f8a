// Transforms, macro and UDF calls, prepared statements, metaprogramming
// forms, index builders, NULL, EMPTY, POSITION, the external sources with
// their credentials, and the bindings of a FOR clause.
#include "components/translator/format/jexpr_format.h"
#include "construct_fixture.h"
#include "datamodel/functions/lookups.h"

namespace tarnwick::format::testing {
namespace {

using Chain = shared::ChainingOperatorEnum;

// Most cases print through `fx`; `direct` exists for the one thing that path does not vary here, a
// formatter run without a local feature set.
class CallsAndSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_library_once(); }
  Fx fx;

  // The declaration's formatter called directly, over the given parameters
  // and local feature set (which may be absent).
  std::string direct(const std::string &function, std::map<std::string, ExprPtr> params,
                     const LocalFeatures *local_features) {
    // Follows the declaration from its name to its formatter, so the test exercises the function
    // that the library entry names instead of one chosen by hand.
    auto config = datamodel::get_function_config(function);
    std::optional<Formatter> fmt = resolve_formatting_function(config->formatting_function, config->name);
    JexprFormatter jexpr(local_features);
    // Child expressions go back through the ordinary printer, built over the same feature set, so
    // a null set applies to the nested nodes as well.
    Recurse recurse = [&](const ExprPtr &e, const ExprContext &ctx) { return jexpr(e, false, ctx); };
    // `at` throws for a name not in the map, so `params` must list each parameter the formatter
    // reads, with an empty node for the unused ones.
    P p = [&](const std::string &name) { return params.at(name); };
    // Presence is judged by the node itself, so an unused parameter has to be an empty node and
    // not a null pointer.
    Ne ne = [](const ExprPtr &e) { return !e->is_empty(); };
    return pretty_print(
        call_formatting_function(*fmt, recurse, p, ne, local_features, std::nullopt, std::nullopt, Value()), 80);
  }

  // Arguments become position_0, position_1 and so on. In the chained forms position_0 is printed
  // as the receiver: {a, b} with ARROW gives a -> "my_macro"(b). Without arguments there is no
  // receiver, and even a chained form prints as a plain call.
  ExprPtr macro(std::vector<ExprPtr> args, Form form = Form::FUNCTION, std::optional<Chain> chain = std::nullopt) {
    std::vector<std::pair<std::string, ExprPtr>> params = {{"function", id("my_macro")}};
    for (size_t i = 0; i < args.size(); ++i) params.emplace_back("position_" + std::to_string(i), args[i]);
    return fx.call("POTENTIAL_MACRO_OR_UDF", params, form, Value::map(), chain);
  }
};

TEST_F(CallsAndSources, TransformMacroUdfPrepared) {
  // The query is fixed, and an unused clause is passed as an empty node. The formatter is to leave
  // out the keyword along with the value.
  auto transform = [&](ExprPtr by, ExprPtr method, ExprPtr imports) {
    return fx.call("TRANSFORM",
                   {{"from", id("rows")}, {"raw_query", str("SELECT 1")}, {"by", by}, {"method", method}, {"imports", imports}});
  };
  // The method is a string literal but prints without quotes, as a keyword. Broken at width 30,
  // the imports share one indent: IMPORT i1, and then i2 on the next line with no extra depth.
  ExprPtr importing = transform(id("k"), str("CORRELATED"), arr({id("i1"), id("i2")}));
  // Positions pair with inputs by index, and inputs sharing a position form one parenthesised
  // group. For inputs a, b, c with positions 2, 1, 1 the first slot holds b and c and the second
  // holds a, so the text reads INPUTS (b, c), a.
  auto prepared = [&](ExprPtr inputs, ExprPtr positions, ExprPtr level) {
    return fx.call("PREPARED_STATEMENT",
                   {{"base", id("b")}, {"inputs", inputs}, {"positions", positions}, {"logging_level", level}});
  };
  std::vector<ExprPtr> many;
  // These are position_0 to position_100. Sorted as text, position_99 would come last, so finding
  // 100 just before the closing bracket also shows that the numbers set the order.
  for (int i = 0; i < 101; ++i) many.push_back(num(i));
  // The width is large enough to keep the call on one line; a line break before the last argument
  // would defeat the search for ", 100)".
  std::string all_101 = fx.print(macro(many), 100000);
  // A trailing empty argument can be dropped without moving the others. One in the middle cannot:
  // in {a, empty, c} leaving it out would turn position_2 into position_1, so printing fails
  // further down and names argument 2, counted from zero.
  expect_cases(fx, {
      {"TRANSFORM alone", transform(empty(), empty(), empty()), 80, "TRANSFORM(rows USING ('SELECT 1'))"},
      {"clauses in fixed order, method verbatim", importing, 200,
       "TRANSFORM(rows USING ('SELECT 1') KEY k METHOD CORRELATED IMPORT i1, i2)"},
      {"TRANSFORM broken", importing, 30,
       "TRANSFORM(\n    rows\n    USING ('SELECT 1')\n    KEY k\n    METHOD CORRELATED\n    IMPORT i1,\n    i2\n)"},
      {"macro without arguments", macro({}, Form::CHAINED_OPERATOR, Chain::ARROW), 80, "\"my_macro\"()"},
      {"macro call", macro({id("a"), id("b")}), 80, "\"my_macro\"(a, b)"},
      {"chained, receiver alone", macro({id("a")}, Form::CHAINED_FUNCTION), 80, "a.\"my_macro\"()"},
      {"chained arrow", macro({id("a"), id("b")}, Form::CHAINED_OPERATOR, Chain::ARROW), 80, "a -> \"my_macro\"(b)"},
      {"chained pipe", macro({id("a"), id("b")}, Form::CHAINED_OPERATOR, Chain::PIPE), 80, "a |> \"my_macro\"(b)"},
      {"trailing empty arguments", macro({id("a"), empty()}), 80, "\"my_macro\"(a)"},
      {"UDF", fx.call("UDF", {{"config", str("{}")}}), 80, "UDF('{}')"},
      {"inputs grouped and ordered by position",
       prepared(arr({id("a"), id("b"), id("c")}), arr({num(2), num(1), num(1)}), empty()), 80,
       "PREPARED_STATEMENT(b USING INPUTS (b, c), a)"},
      {"default positions count from 1", prepared(arr({id("a"), id("b")}), empty(), str("DEBUG")), 80,
       "PREPARED_STATEMENT(b USING INPUTS a, b WITH (LOGGING_LEVEL = 'DEBUG'))"},
      {"inputs given as a single expression", prepared(id("a"), empty(), empty()), 80, "PREPARED_STATEMENT(b)"},
  });
  // Every argument is printed, however many.
  EXPECT_NE(all_101.find(", 100)"), std::string::npos) << all_101;
  // An empty argument before a given one cannot be printed back.
  EXPECT_NE(failure_of([&] { fx.print(macro({id("a"), empty(), id("c")})); }).find("argument 2 is given"),
            std::string::npos);
  // A position that is no number fails with an exception that carries no code. `failure_of` marks
  // such errors with "error: ", and the comparison stops at that prefix so the wording of the
  // message stays free.
  EXPECT_EQ(failure_of([&] { fx.print(prepared(arr({id("a")}), arr({str("x")}), empty())); }).substr(0, 6), "error:");
  // Imports need a local feature set to print.
  std::map<std::string, ExprPtr> params = {{"from", id("rows")}, {"raw_query", str("q")}, {"by", empty()},
                                           {"method", empty()},  {"imports", arr({id("i1")})}};
  // Without a feature set the import list is left out silently, with no failure.
  EXPECT_EQ(direct("TRANSFORM", params, nullptr), "TRANSFORM(rows USING ('q'))");
  // The same map is used again, which `direct` takes by value, so the feature set is the sole
  // difference between the two results.
  EXPECT_EQ(direct("TRANSFORM", params, &fx.lf), "TRANSFORM(rows USING ('q') IMPORT i1)");
}

TEST_F(CallsAndSources, MetaprogrammingIndexNullPosition) {
  // The extra arguments follow the name and entity as plain values, each in its own literal form:
  // 2024 bare, EU in quotes. At width 5 the text overruns, since the form has no break point.
  ExprPtr keyset = fx.call("BIND_KEYSET", {{"name", field("n")}, {"entity", id("e")}, {"extra_args", arr({num(2024), str("EU")})}, {"features", arr({})}});
  // Narrow widths here tell forms that can break from those that cannot. INDEX_UNIQUE at width 10
  // breaks inside its brackets, but "orders BY id" stays together at 16 columns with its indent;
  // NULL(VARCHAR) at width 3 stays whole.
  expect_cases(fx, {
      {"@literal", fx.call("AT_LITERAL", {{"expr", fx.op("ADD", id("a"), num(1))}}), 80, "@literal(a + 1)"},
      {"CONST definition", fx.call("CONST_DEFINITION", {{"name", field("rate")}, {"value", id("half")}}), 80, "rate := half"},
      {"keyset with extra arguments, never broken", keyset, 5, "@BIND_KEYSET(n, e, 2024, 'EU')"},
      {"keyset without extra arguments",
       fx.call("BIND_KEYSET", {{"name", field("n")}, {"entity", id("e")}, {"extra_args", arr({})}, {"features", arr({})}}), 80,
       "@BIND_KEYSET(n, e)"},
      {"INDEX_MULTI under its own name", fx.call("INDEX_MULTI", {{"base", id("orders")}, {"key", field("customer_id")}}), 80,
       "INDEX_MULTI(orders BY customer_id)"},
      {"index broken", fx.call("INDEX_UNIQUE", {{"base", id("orders")}, {"key", field("id")}}), 10,
       "INDEX_UNIQUE(\n    orders BY id\n)"},
      {"NULL", fx.call("NULL", {{"type", empty()}}), 80, "NULL"},
      {"typed NULL", fx.call("NULL", {{"type", type_of("ARRAYBIGINT")}}), 80, "NULL(ARRAY<BIGINT>)"},
      {"typed NULL has no break of its own", fx.call("NULL", {{"type", type_of("VARCHAR")}}), 3, "NULL(VARCHAR)"},
      {"EMPTY", fx.call("EMPTY", {}), 80, "EMPTY"},
      {"POSITION keeps IN", fx.call("POSITION", {{"search", str("x")}, {"expr", id("name")}}), 80, "POSITION('x' IN name)"},
  });
}

TEST_F(CallsAndSources, SourceLayoutsAtNarrowWidth) {
  // Switches redaction off so that the cases below can compare real user names and passwords. It
  // must be a named local: a temporary would be destroyed before anything is printed.
  RedactionModeScope plain(false);
  // Aliases and types pair with the source columns by index. Column c1 gets a1 and BIGINT; c2 has
  // no alias entry and prints with VARCHAR alone. The layout is broken even at width 200, where
  // the text would fit on one line.
  ExprPtr columns = fx.call("EXTERNAL_COLUMNS", {{"source_columns", arr({field("c1"), field("c2")})},
                                                 {"aliases", arr({field("a1")})},
                                                 {"types", arr({type_of("BIGINT"), type_of("VARCHAR")})},
                                                 {"bound_columns", arr({field("c1")})},
                                                 {"bound_features", arr({id("f1")})},
                                                 {"source_type", field("TABLE")},
                                                 {"source_content", field("s")}});
  // The timeout is set in every call, so the WITH block is always there, and the options given as
  // empty nodes must leave no trace in it.
  auto redis = [&](ExprPtr uri, ExprPtr user, ExprPtr password) {
    return fx.call("SOURCE_REDIS", {{"uri", uri},
                                    {"username", user},
                                    {"password", password},
                                    {"timeout", num(30)},
                                    {"key_patterns", empty()}});
  };
  ExprPtr bind_columns = fx.call("BIND_COLUMNS", {{"columns", arr({field("c1"), field("c2")})},
                                                  {"source_type", field("TABLE")},
                                                  {"source_content", field("s")},
                                                  {"features", arr({})}});
  // Each query has one string of table names, split at commas and trimmed. " t2, t3 " yields two
  // names and the plural TABLES (t2, t3), "t1" yields TABLE t1, and a blank string yields no FOR
  // part at all.
  ExprPtr sql_or = fx.call("BIND_SQL_OR", {{"queries", arr({str("q1"), str("q2"), str("q3")})},
                                           {"tables_per_query", arr({str("t1"), str(" t2, t3 "), str("  ")})},
                                           {"features", arr({})}});
  // The source type decides more than the word after FROM: with CSV the same function prints as
  // INLINE_COLUMNS, and its content is a quoted string whose line break is kept as it is.
  expect_cases(fx, {
      {"EXTERNAL_COLUMNS", columns, 200, "EXTERNAL_COLUMNS(\n    c1 AS a1 BIGINT BIND TO f1,\n    c2 VARCHAR\n    FROM TABLE(s)\n)"},
      {"SOURCE_REDIS", redis(str("u"), str("n"), empty()), 20,
       "SOURCE_REDIS(\n    'u'\n    WITH (\n        USERNAME = 'n',\n        TIMEOUT = 30\n    )\n)"},
      {"SOURCE_REDIS flat", redis(str("u"), str("n"), empty()), 200, "SOURCE_REDIS('u' WITH (USERNAME = 'n', TIMEOUT = 30))"},
      {"BIND_COLUMNS", bind_columns, 200, "BIND_COLUMNS(\n    c1,\n    c2\n    FROM TABLE(s)\n)"},
      {"BIND_SQL_OR", sql_or, 200,
       "BIND_SQL_OR(\n    QUERY ('q1') FOR TABLE t1,\n    QUERY ('q2') FOR TABLES (t2, t3),\n    QUERY ('q3')\n)"},
      {"INLINE_COLUMNS for CSV content",
       fx.call("EXTERNAL_COLUMNS", {{"source_columns", arr({field("c")})}, {"aliases", arr({})}, {"types", arr({})},
                                    {"bound_columns", arr({})}, {"bound_features", arr({})}, {"source_type", field("CSV")},
                                    {"source_content", str("c\n1")}}),
       200, "INLINE_COLUMNS(\n    c\n    FROM CSV('c\n1')\n)"},
      {"credentials as written when the user's own text is printed back",
       redis(str("redis://me:pw@host:6379"), empty(), str("secret")), 200,
       "SOURCE_REDIS('redis://me:pw@host:6379' WITH (PASSWORD = 'secret', TIMEOUT = 30))"},
      {"EXTERNAL_REDIS", fx.call("EXTERNAL_REDIS", {{"key", id("k")}, {"field", empty()}, {"source", id("src")}}), 80,
       "EXTERNAL_REDIS(KEY k FROM src)"},
      {"EXTERNAL_VIEW with a type only",
       fx.call("EXTERNAL_VIEW", {{"query", str("q")}, {"on_condition", empty()}, {"type", type_of("BIGINT")}}), 80,
       "EXTERNAL_VIEW('q' AS BIGINT)"},
  });
}

// No redaction scope is opened here, so the output shows what a caller gets without asking for
// anything.
TEST_F(CallsAndSources, CredentialsRedactedByDefault) {
  // The password is a call and not a literal. The mask has to replace the whole expression,
  // because printing the CONCAT with its parts would reveal them. In the URI just the part between
  // "//" and "@" is replaced; host, port and path remain.
  ExprPtr redis = fx.call("SOURCE_REDIS", {{"uri", str("redis://me:pw@host:6379/0")},
                                           {"username", str("me")},
                                           {"password", fx.call("CONCAT_FN", {{"exprs", arr({str("p"), str("w")})}})},
                                           {"timeout", empty()},
                                           {"key_patterns", empty()}});
  // The whole header string is masked, the header's name included, while METHOD beside it stays
  // readable.
  ExprPtr http = fx.call("SOURCE_HTTP", {{"uri", str("https://host/api")},
                                         {"method", str("GET")},
                                         {"path", empty()},
                                         {"headers", str("Authorization: Bearer t0ken")},
                                         {"query_params", empty()},
                                         {"body", empty()},
                                         {"timeout", empty()}});
  // The user-info sits inside the connection string, with no parameter of its own, so it has to be
  // cut out of the text.
  ExprPtr jdbc = fx.call("SOURCE_JDBC", {{"dsn", str("postgresql://admin:hunter2@db/prod")}, {"timeout", empty()}, {"tables", empty()}});
  // Width 200 keeps each source on one line, so a difference in the output points to the masking
  // and not to the layout.
  expect_cases(fx, {
      {"Redis user, password and user-info", redis, 200,
       "SOURCE_REDIS('redis://***REDACTED***@host:6379/0' WITH (USERNAME = '***REDACTED***', PASSWORD = '***REDACTED***'))"},
      {"HTTP headers", http, 200,
       "SOURCE_HTTP('https://host/api' WITH (METHOD = 'GET', HEADERS = '***REDACTED***'))"},
      {"a DSN keeps all but its user-info", jdbc, 200, "SOURCE_JDBC('postgresql://***REDACTED***@db/prod')"},
  });
}

}  // namespace
}  // namespace tarnwick::format::testing
