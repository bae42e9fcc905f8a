// EXTERNAL_COLUMNS and inline BIND_COLUMNS rewrites: the query texts per
// source, ON texts, impurity, errors, and the inline queries run on DuckDB.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "datamodel/translator/sql_utils.h"
#include "db/duckdb_connection.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;
using Names = std::vector<std::string>;
using sh::LanguageEnum;

namespace {

// Drives two rewrites over small feature sets held in memory: one turns an EXTERNAL_COLUMNS
// definition into an EXTERNAL_SQL or EXTERNAL_VIEW feature, the other turns an inline BIND_COLUMNS
// into BIND_SQL. A test builds a feature, puts it in a set, picks a language where the query text
// depends on it, runs the rewrite, and reads the results from the same feature object, since the
// rewrite edits it in place. Failures are checked by exception type, code and message. The last
// test runs the written DuckDB queries against an in-memory database and compares the rows with
// the input values.
dm::ExprPtr texts(const Names &names) {
  std::vector<dm::ExprPtr> items;
  for (const auto &n : names) items.push_back(text(n));
  return arr(items);
}
// The result is matched by position with the source columns: BIGINT for id, VARCHAR for name. A
// new column in the fixture needs a new entry here as well.
dm::ExprPtr type_list(const Names &names) {
  std::vector<dm::ExprPtr> items;
  for (const auto &n : names) items.push_back(dm::Expression::LiteralType(dm::scalar(n)));
  return arr(items);
}

// EXTERNAL_COLUMNS(id BIND TO <bound>, name AS user_name ... FROM <source>).
dm::FeaturePtr external_columns(const std::string &source_type, const std::string &content,
                                std::vector<dm::ExprPtr> bound = {lit(42)}, Names bound_columns = {"id"}) {
  // Source columns, aliases and types are parallel lists. An empty alias keeps the source name, so
  // id stays id while name comes out as user_name. When a bound list has no entries the parameter
  // is an empty expression, not an array of length zero.
  return feature("EXT", "EXTERNAL_COLUMNS",
                 {{"source_columns", texts({"id", "name"})},
                  {"aliases", arr({empty(), text("user_name")})},
                  {"types", type_list({"BIGINT", "VARCHAR"})},
                  {"bound_columns", bound_columns.empty() ? empty() : texts(bound_columns)},
                  {"bound_features", bound.empty() ? empty() : arr(bound)},
                  {"source_type", text(source_type)},
                  {"source_content", text(content)}});
}

// The parameter must be present, because the result of find is dereferenced without a check. It
// gives the stored text as it is, with quotes still doubled where the rewrite wrote them so.
std::string param_text(const dm::FeaturePtr &f, const std::string &p) { return f->params.find(p)->get()->get_value_str(); }
// The SQL of a text parameter of the EXTERNAL_SQL written by the rewrite:
// stored as a written text literal is ('' for a quote).
std::string sql_param(const dm::FeaturePtr &f, const std::string &p) { return dm::text_literal_value(param_text(f, p)); }

TEST(ExternalTable, QueryTextPerSource) {
  // An empty source_table means the parameter must hold an empty expression, not that it may be
  // absent. The impure flag decides between exactly one property, is_impure, and no properties.
  struct Case {
    std::string source_type, content;
    LanguageEnum language;
    std::string function, query, source_table;
    bool impure;
  };
  // The header is written ID,Name while the feature asks for id and name, so these cases pass only
  // if header names are matched without regard to case.
  const std::string csv = "ID,Name\n1,Ann";
  // The source kind decides what follows FROM: a table name (in backquotes for BigQuery), a view
  // as a %v reference, or SQL text as a subquery called _source. Inline values are written as
  // quoted texts, so the DuckDB form casts column by column, while the BigQuery form casts the
  // whole array once and needs no cast in its select list.
  const std::vector<Case> cases = {
      {"TABLE", "db.users", LanguageEnum::BIGQUERY, "EXTERNAL_SQL", "SELECT id, name AS user_name FROM `db.users`", "db.users", true},
      {"VIEW", "v", LanguageEnum::DUCKDB, "EXTERNAL_VIEW", "SELECT id, name AS user_name FROM %v", "v", true},
      {"SQL", "q", LanguageEnum::DUCKDB, "EXTERNAL_SQL", "SELECT id, name AS user_name FROM (q) AS _source", "", true},
      {"CSV", csv, LanguageEnum::DUCKDB, "EXTERNAL_SQL",
       "SELECT CAST(id AS BIGINT) AS id, CAST(name AS VARCHAR) AS user_name FROM (VALUES ('1', 'Ann')) AS _source(id, name)",
       "", false},
      {"CSV", csv, LanguageEnum::BIGQUERY, "EXTERNAL_SQL",
       "SELECT AS STRUCT id, name AS user_name FROM UNNEST(CAST([STRUCT('1', 'Ann')] AS ARRAY<STRUCT<id INT64, name "
       "STRING>>))",
       "", false},
      {"JSON", R"([{"id": 1, "name": "Ann"}])", LanguageEnum::DUCKDB, "EXTERNAL_SQL",
       "SELECT CAST(id AS BIGINT) AS id, CAST(name AS VARCHAR) AS user_name FROM (VALUES ('1', 'Ann')) AS _source(id, name)",
       "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source_type + " " + std::string(sh::enum_name(c.language)));
    // Built anew for each case, because the rewrite changes the feature's function, parameters and
    // properties.
    auto ext = external_columns(c.source_type, c.content);
    auto lf = local_set({ext});
    lf->set_language(c.language);
    rw::rewrite_external_table(*lf);
    // The set must still hold the very feature the test made; the checks below read through ext
    // and depend on this.
    EXPECT_EQ(lf->get("EXT"), ext);
    EXPECT_EQ(ext->function, c.function);
    // The key list is compared whole and in order, so it also shows that the old parameters, such
    // as aliases and bound_columns, are gone.
    EXPECT_EQ(ext->params.keys(), (Names{"query", "on_condition", "type", "source_table"}));
    EXPECT_EQ(sql_param(ext, "query"), c.query);
    EXPECT_EQ(sql_param(ext, "on_condition"), "SELF.id=42");
    // The row type uses the output names: the second field is user_name, the alias, and not the
    // source column name.
    EXPECT_EQ(ext->params.find("type")->get()->get_value_type()->serialize(LanguageEnum::CORVEX),
              "ROW<id BIGINT, user_name VARCHAR>");
    if (c.source_table.empty()) EXPECT_TRUE(ext->params.find("source_table")->get()->is_empty());
    else EXPECT_EQ(param_text(ext, "source_table"), c.source_table);
    EXPECT_EQ(sh::py_repr(ext->properties), c.impure ? "{'is_impure': True}" : "{}");
    auto once = dm::local_features_to_readable_format(*lf);
    // A second run must change nothing, so the pass may meet its own output again without harm to
    // the set.
    rw::rewrite_external_table(*lf);
    EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(once));
  }
}

// How the right side of the ON text is written for each kind of bound expression. Literals go in
// by value: a boolean becomes True, and the decimal 1.50 keeps its last zero. A reference is
// resolved when it names a VALUE feature of the set, and otherwise stays a % reference.
TEST(ExternalTable, OnConditions) {
  // A VALUE feature holding the literal 7. It is in the set for each case, so id("SEVEN") gives
  // SELF.id=7, while USER_ID, which the set does not hold, gives SELF.id=%USER_ID.
  auto seven = feature("SEVEN", "VALUE", {{"value", lit(7)}});
  struct Case {
    dm::ExprPtr bound;
    std::string on;
  };
  const std::vector<Case> cases = {
      // The parser keeps a string literal as written: 'O''Brien'.
      {text("O''Brien"), "SELF.id='O''Brien'"},
      {lit(42), "SELF.id=42"},
      {dm::Expression::Literal(sh::Value(true), sh::DataTypeEnum::BOOLEAN), "SELF.id=True"},
      {id("SEVEN"), "SELF.id=7"},
      {dm::Expression::Literal(sh::Value(sh::Decimal{"1.50"}), sh::DataTypeEnum::DECIMAL), "SELF.id=1.50"},
      {dm::Expression::Literal(sh::Value(2.5), sh::DataTypeEnum::DOUBLE), "SELF.id=2.5"},
      {id("USER_ID"), "SELF.id=%USER_ID"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.on);
    auto lf = local_set({seven, external_columns("TABLE", "t", {c.bound})});
    rw::rewrite_external_table(*lf);
    // sql_param takes off one layer of quote doubling, the one added for storing the text. The
    // doubled quote left in 'O''Brien' belongs to the SQL itself.
    EXPECT_EQ(sql_param(lf->get("EXT"), "on_condition"), c.on);
  }
  // Columns and bound expressions pair up by position and are joined with AND in list order. The
  // left side uses the bound column name, so it is SELF.name here although that column has the
  // alias user_name.
  auto two = local_set({external_columns("TABLE", "t", {lit(1), id("U")}, {"id", "name"})});
  rw::rewrite_external_table(*two);
  EXPECT_EQ(sql_param(two->get("EXT"), "on_condition"), "SELF.id=1 AND SELF.name=%U");
}

TEST(ExternalTable, Errors) {
  auto add = feature("SUM", "ADD", {{"a", lit(1)}});
  {
    // With both lists empty the fixture writes empty expressions for bound_columns and
    // bound_features, which is the case of a definition without BIND TO.
    auto lf = local_set({external_columns("TABLE", "t", {}, {})});
    try {
      rw::rewrite_external_table(*lf);
      // Reached only when nothing was thrown. It marks the test as failed but does not stop it, so
      // the later blocks still run.
      ADD_FAILURE();
    } catch (const sh::UserException &e) {
      EXPECT_EQ(e.code(), rw::codes::kExternalTableNoBoundColumns);
      EXPECT_EQ(e.message(), "At least one bound column is required in the definition of the EXTERNAL_COLUMNS feature EXT");
      EXPECT_EQ(sh::py_repr(*e.extensions().as_map().find("feature_name")), "'EXT'");
    }
    // The check fails before the feature is converted, so it keeps its old function.
    EXPECT_EQ(lf->get("EXT")->function, "EXTERNAL_COLUMNS");
  }
  {
    auto unnamed = std::make_shared<dm::ArrayExpr>(std::vector<dm::ExprPtr>{lit(1)});  // not a literal nor a name
    auto lf = local_set({external_columns("TABLE", "t", {unnamed})});
    try {
      rw::rewrite_external_table(*lf);
      ADD_FAILURE();
    } catch (const sh::UserException &e) {
      EXPECT_EQ(e.code(), rw::codes::kExternalTableUnsupportedBoundExpression);
      EXPECT_EQ(e.message(), "BIND TO only supports literals or feature references. Got complex expression for column 'id'.");
    }
  }
  // These two are reported as ApplicationException, without a code to check, unlike the
  // UserException cases above. The second pairs two columns with one bound expression.
  const std::vector<std::pair<dm::FeaturePtr, std::string>> application = {
      {external_columns("PARQUET", "x"), "Unknown source type: PARQUET"},
      {external_columns("TABLE", "t", {lit(1)}, {"id", "name"}),
       "Bound columns and bound features must have the same length. bound_columns=['id', 'name'] bound_feature_exprs="},
  };
  for (const auto &[f, message] : application) {
    auto lf = local_set({f});
    try {
      rw::rewrite_external_table(*lf);
      ADD_FAILURE();
    } catch (const sh::ApplicationException &e) {
      // Only the start of the message is compared, as the length message goes on with a printed
      // form of the bound expressions that the test leaves open.
      EXPECT_EQ(e.message().substr(0, message.size()), message);
    }
  }
  auto aliases = external_columns("TABLE", "t");
  // One alias against two source columns. The fixture writes two aliases, so the list is replaced
  // afterwards; the empty alias is printed as None in the message.
  aliases->params.set("aliases", arr({empty()}));
  auto lf = local_set({aliases});
  try {
    rw::rewrite_external_table(*lf);
    ADD_FAILURE();
  } catch (const sh::ApplicationException &e) {
    EXPECT_EQ(e.message(), "Source columns and aliases must have the same length. source_columns=['id', 'name'] aliases=[None]");
  }
}

// Columns and features are parallel: source column id feeds user_id, and score feeds the feature
// of the same name. There is no list of types, so the rewrite has to take them from the features
// in the set.
dm::FeaturePtr bind_columns(const std::string &source_type, const std::string &content) {
  return feature("B", "BIND_COLUMNS",
                 {{"columns", texts({"id", "score"})},
                  {"source_type", text(source_type)},
                  {"source_content", text(content)},
                  {"features", arr({id("user_id"), id("score")})}});
}

TEST(BindColumns, InlineSourcesBecomeBindSql) {
  const std::vector<std::pair<LanguageEnum, std::string>> cases = {
      {LanguageEnum::DUCKDB,
       "SELECT CAST(id AS BIGINT) AS user_id, CAST(score AS DOUBLE) AS score FROM (VALUES ('1', '2.5')) AS _source(id, score)"},
      {LanguageEnum::BIGQUERY,
       "SELECT AS STRUCT id AS user_id, score FROM UNNEST(CAST([STRUCT('1', '2.5')] AS ARRAY<STRUCT<id INT64, score "
       "FLOAT64>>))"},
  };
  for (const auto &[language, query] : cases) {
    SCOPED_TRACE(sh::enum_name(language));
    auto b = bind_columns("CSV", "ID,Score\n1,2.5");
    // Keeps the parameter's expression from before the rewrite, to show below that it is carried
    // over.
    auto features = *b->params.find("features");
    // The two features give their types in different ways: user_id through its type parameter,
    // score through the type set on the feature itself. These become BIGINT and DOUBLE in the
    // casts, or INT64 and FLOAT64 for BigQuery.
    auto lf = local_set({feature("user_id", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}),
                         feature("score", "ADD", {}, dm::scalar("DOUBLE")), b});
    lf->set_language(language);
    rw::rewrite_bind_columns(*lf);
    EXPECT_EQ(b->function, "BIND_SQL");
    EXPECT_EQ(b->params.keys(), (Names{"query", "features"}));
    // Read with param_text and not sql_param: this query is stored as plain SQL of type QUERY,
    // without the extra quote doubling that EXTERNAL_SQL texts have.
    EXPECT_EQ(param_text(b, "query"), query);
    EXPECT_EQ(b->params.find("query")->get()->type->serialize(LanguageEnum::CORVEX), "QUERY");
    EXPECT_EQ(*b->params.find("features"), features);
  }
  // A TABLE source is not inline content, so this rewrite leaves the feature as it was.
  auto table = bind_columns("TABLE", "t");
  auto lf = local_set({table});
  rw::rewrite_bind_columns(*lf);
  EXPECT_EQ(table->function, "BIND_COLUMNS");
}

// The written queries run on DuckDB as they stand and give back every value.
TEST(InlineQueriesOnDuckDb, HostileValuesComeBackUnchanged) {
  // The index of a value is also its id in the data, so after ORDER BY 1 the row k must hold
  // values[k]. The list covers quotes, backslashes before the closing quote, a line break, a
  // non-ASCII character and the empty text.
  const Names values = {"it's", "back\\slash", "ends\\", "\\'", "line\nbreak", "caf\xc3\xa9", "", "\"q\""};
  std::string csv = "ID,NAME\n";
  std::string json = "[";
  for (size_t k = 0; k < values.size(); ++k) {
    std::string quoted;
    // CSV doubles a quote inside a quoted field: "q" becomes """q""". Since the names are quoted,
    // the line break stays within one record.
    for (char c : values[k]) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    csv += std::to_string(k) + ",\"" + quoted + "\"\n";
    json += std::string(k ? ", " : "") + "{\"id\": " + std::to_string(k) + ", \"name\": " +
            sh::json_quote(values[k]) + "}";
  }
  json += "]";
  tarnwick::db::Connection db(tarnwick::db::ConnectionOptions{":memory:", true, false});
  for (const auto &[type, content] : std::vector<std::pair<std::string, std::string>>{{"CSV", csv}, {"JSON", json}}) {
    SCOPED_TRACE(type);
    auto ext = external_columns(type, content);
    auto b = bind_columns(type, content);
    // Replaces the id and score pair by id and name, so both features read the same content and
    // their queries must return the same rows.
    b->params.set("columns", texts({"id", "name"}));
    b->params.set("features", arr({id("user_id"), id("user_name")}));
    auto lf = local_set({ext, b, feature("user_id", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}),
                         feature("user_name", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("VARCHAR"))}})});
    lf->set_language(LanguageEnum::DUCKDB);
    rw::rewrite_external_table(*lf);
    rw::rewrite_bind_columns(*lf);
    // The two queries are stored differently, so each needs its own reader before it can be run.
    for (const std::string &query : {sql_param(ext, "query"), param_text(b, "query")}) {
      auto result = db.query(query + " ORDER BY 1");
      // Stops the test on a wrong row count, because the loop below indexes the rows by the size
      // of values.
      ASSERT_EQ(result.rows.size(), values.size());
      for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(result.rows[k][0].as_int(), static_cast<int64_t>(k));
        EXPECT_EQ(result.rows[k][1].as_string(), values[k]);
      }
    }
  }
}

}  // namespace
