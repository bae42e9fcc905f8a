// The source and external function rules: fixed source types, external SQL
// and view sources, inline columns, JDBC DSNs, HTTP calls, declared inputs.
#include "rules_fixture.h"

namespace tw_inference {
namespace {

class Sources : public ScalarRules {};

TEST_F(Sources, EachRuleClaimsOnlyItsOwnFunctions) {
  const auto rules = {&inf::infer_source_functions,    &inf::infer_external_sql_view, &inf::infer_external_columns,
                      &inf::infer_source_jdbc,         &inf::infer_external_http,     &inf::infer_external_extract_input,
                      &inf::infer_eval_const};
  for (auto rule : rules) EXPECT_EQ(outcome_text(run_rule(rule, {call("ADD", {{"expr1", lit(1)}, {"expr2", lit(2)}})})), "<none>");

  Outcome sql = run_rule(&inf::infer_source_functions, {call("EXTERNAL_SQL_QUERY", {})});
  EXPECT_EQ(sql.type, "SQLSOURCE");
  EXPECT_EQ(sql.signature, "EXTERNAL_SQL_QUERY.custom.SQLSOURCE");
  EXPECT_EQ(run_rule(&inf::infer_source_functions, {call("SOURCE_HTTP", {})}).type, "HTTPSOURCE");
  // The table's own type is never handed out: the feature may change it.
  auto set = typed_set({call("SOURCE_REDIS", {})});
  auto ctx = context_for("f", *set);
  EXPECT_NE(inf::infer_source_functions(ctx)->first, inf::source_functions().find("SOURCE_REDIS")->output_type);
}

TEST_F(Sources, ExternalSqlAndViewNeedARow) {
  for (const char *fn : {"EXTERNAL_SQL", "EXTERNAL_VIEW"}) {
    EXPECT_EQ(run_rule(&inf::infer_external_sql_view, {call(fn, {{"type", type_lit("ROW(a BIGINT, b VARCHAR)")}})}).type,
              "ROW<a BIGINT, b VARCHAR>");
    Outcome scalar = run_rule(&inf::infer_external_sql_view, {call(fn, {{"type", type_lit("BIGINT")}})});
    EXPECT_EQ(scalar.error.code, "EXTERNAL-TYPE-ROW");
    EXPECT_EQ(scalar.error.message, "EXTERNAL_XXX() type must be a ROW, got user_defined_type=ScalarType('BIGINT')");
    EXPECT_EQ(scalar.error.line, 1);
    EXPECT_EQ(scalar.error.feature_name, "f");
  }
}

TEST_F(Sources, ExternalColumnsZipToTheShortestList) {
  auto columns = [](std::vector<dm::ExprPtr> aliases, std::vector<dm::ExprPtr> types) {
    return run_rule(&inf::infer_external_columns,
                 {call("EXTERNAL_COLUMNS", {{"source_columns", arr({text("a"), text("b"), text("c")})},
                                            {"aliases", arr(std::move(aliases))},
                                            {"types", arr(std::move(types))}})});
  };
  EXPECT_EQ(columns({text(""), text("x"), text("")}, {type_lit("BIGINT"), type_lit("VARCHAR")}).type,
            "ROW<a BIGINT, x VARCHAR>");
  EXPECT_EQ(columns({text("")}, {type_lit("BIGINT"), type_lit("VARCHAR"), type_lit("DATE")}).type, "ROW<a BIGINT>");
  Outcome not_a_type = columns({text("")}, {text("BIGINT")});
  EXPECT_EQ(not_a_type.error.code, "EXTERNAL-TYPE-NOT-TYPE");
}

TEST_F(Sources, JdbcDsnProtocols) {
  struct Case {
    const char *dsn;
    const char *expected;
  };
  for (const Case &c : {Case{"postgresql://user:secret@host/db", "JDBCSOURCE"}, Case{"mysql://host", "JDBCSOURCE"},
                        Case{"redis:6379", "JDBCSOURCE"}, Case{"redis", "JDBCSOURCE"},
                        Case{"jdbc:postgresql://host", "CONNEXION-JDBC-DSN-WRONG-PROTOCOL"},
                        Case{"MySQL:host", "CONNEXION-JDBC-DSN-WRONG-PROTOCOL"},
                        Case{"localhost", "CONNEXION-JDBC-DSN-WRONG-PROTOCOL"}})
    EXPECT_EQ(outcome_text(run_rule(&inf::infer_source_jdbc, {call("SOURCE_JDBC", {{"dsn", text(c.dsn)}})})), c.expected)
        << c.dsn;

  // Only the protocol is shown, never the rest of the DSN.
  Outcome jdbc = run_rule(&inf::infer_source_jdbc, {call("SOURCE_JDBC", {{"dsn", text("jdbc:mysql://u:hunter2@h")}})});
  EXPECT_EQ(jdbc.error.message,
            "dsn_protocol='jdbc' is not supported for SOURCE_JDBC, only ['redis', 'postgresql', 'mysql'] are supported.");
  Outcome number = run_rule(&inf::infer_source_jdbc, {call("SOURCE_JDBC", {{"dsn", lit(5)}})});
  EXPECT_EQ(number.error.code, "CONNEXION-JDBC-DSN-WRONG-TYPE");
  EXPECT_EQ(number.error.message, "SOURCE_JDBC() dsn must be a VARCHAR, got BIGINT");
}

TEST_F(Sources, InputsTakeTheirDeclaredType) {
  EXPECT_EQ(run_rule(&inf::infer_external_extract_input, {call("INPUT", {{"type", type_lit("ARRAY<DATE>")}})}).type,
            "ARRAY<DATE>");
  // An EVAL_CONST left to typing is one the rewrite could not evaluate.
  EXPECT_EQ(run_rule(&inf::infer_eval_const, {call("EVAL_CONST", {{"formula", text("X")}, {"type", type_lit("INT")}})})
                .error.code,
            "EVAL-CONST-NOT-CONSTANT");
  Outcome text_type = run_rule(&inf::infer_external_extract_input, {call("INPUT", {{"type", text("BIGINTT")}})});
  EXPECT_EQ(text_type.error.code, "EXTERNAL-TYPE-NOT-TYPE");
  EXPECT_EQ(text_type.error.message,
            "output_type='BIGINTT' is not a valid type! Try one among ['BIGINT', 'DOUBLE', 'VARCHAR', 'BOOLEAN', "
            "'TIMESTAMP', 'DATE', 'ARRAY(BIGINT)']");
}

Outcome http(std::vector<std::pair<std::string, dm::ExprPtr>> given) {
  std::vector<std::pair<std::string, dm::ExprPtr>> params = {
      {"headers", empty()}, {"query_params", empty()}, {"timeout", empty()}};
  for (auto &[name, value] : params)
    for (auto &[g, v] : given)
      if (g == name) value = v;
  return run_rule(&inf::infer_external_http,
               {call("EXTERNAL_HTTP", std::move(params)), typed("strs", "ROW(a VARCHAR, b VARCHAR)"),
                typed("mixed", "ROW(a VARCHAR, b BIGINT)"), typed("empty_row", "ROW()"), typed("name", "VARCHAR"),
                typed("dec", "DECIMAL(10,2)")});
}

TEST_F(Sources, ExternalHttpChecksHeadersQueryParamsAndTimeout) {
  Outcome plain = http({});
  EXPECT_EQ(plain.type, "JSON");
  EXPECT_EQ(plain.signature, "EXTERNAL_HTTP.custom.JSON");
  EXPECT_EQ(http({{"headers", id("strs")}, {"query_params", id("strs")}}).type, "JSON");

  const std::string headers = "EXTERNAL_HTTP() headers must be a ROW of VARCHAR, got ";
  EXPECT_EQ(http({{"headers", id("mixed")}}).error.message, headers + "ROW<a VARCHAR, b BIGINT>");
  EXPECT_EQ(http({{"headers", id("name")}}).error.message, headers + "VARCHAR");
  EXPECT_EQ(http({{"query_params", lit(1)}}).error.message,
            "EXTERNAL_HTTP() query_params must be a ROW of VARCHAR, got BIGINT");
  // Headers are checked before the timeout.
  EXPECT_EQ(http({{"headers", id("mixed")}, {"timeout", lit(1)}}).error.message, headers + "ROW<a VARCHAR, b BIGINT>");

  for (const char *ok : {"30s", "1.5h", "250ms", "2d", "0m"}) EXPECT_EQ(http({{"timeout", text(ok)}}).type, "JSON") << ok;
  for (const char *bad : {"30", "30 s", "30S", "-5s", ".5s", "5.s", "s", ""}) {
    Outcome o = http({{"timeout", text(bad)}});
    EXPECT_EQ(o.error.code, "EXTERNAL-HTTP-WRONG-TYPE") << bad;
    EXPECT_EQ(o.error.message,
              std::string("EXTERNAL_HTTP() timeout must be a VARCHAR with a valid duration format, got ") + bad);
  }
  // A long run of digits is only a shape to check, never a number to compute.
  EXPECT_EQ(http({{"timeout", text(std::string(400, '9') + "s")}}).type, "JSON");

  const std::string other = "EXTERNAL_HTTP() timeout must be a VARCHAR with the right format or a DECIMAL, got ";
  EXPECT_EQ(http({{"timeout", id("dec")}}).type, "JSON");
  EXPECT_EQ(http({{"timeout", lit(30)}}).error.message, other + "BIGINT");
  EXPECT_EQ(http({{"timeout", id("name")}}).error.message, other + "VARCHAR");
  EXPECT_EQ(http({{"headers", id("empty_row")}}).type, "JSON");
}

TEST_F(Sources, ExternalHttpDeclaredStaticConflictsWithItsRule) {
  const dm::FunctionConfigPtr library = dm::get_function_config("EXTERNAL_HTTP");
  dm::get_global_function_registry().remove("EXTERNAL_HTTP");
  {
    Decls d{decl("EXTERNAL_HTTP", {"headers", "query_params", "timeout"}, {}, InferenceModeEnum::STATIC)};
    Outcome o = http({});
    EXPECT_EQ(o.error.kind, "ApplicationException");
    EXPECT_EQ(o.error.code, "FUNCTION-INFERENCE-MODE-CONFLICT");
  }
  dm::register_function(std::make_shared<dm::FunctionConfig>(*library));
  EXPECT_EQ(http({}).type, "JSON");
}

}  // namespace
}  // namespace tw_inference
