// Lexing and parsing throughput of the generated Corvex recognizer over a
// corpus of typical statements. Reports bytes per second and the time per
// statement (the "statement" counter, in seconds) for:
//   - lexing alone;
//   - parsing with the default (LL) prediction, which the parse entry uses
//     because it reports full-context attempts and ambiguities;
//   - the two-stage strategy: SLL prediction with the bail-out error
//     strategy first, LL with the default strategy only when that fails;
//   - the whole corpus as one multi-statement text;
//   - one statement with nested parentheses, by depth, in both modes.
// The prediction caches are process-wide and warm after the first
// iteration, so the figures are for warm caches.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace {

using tarnwick::native::generated::CorvexLexer;
using tarnwick::native::generated::CorvexParser;

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> statements = {
      "SELECT CUSTOMER_ID, ORDERS.TOTAL_AMOUNT, ORDERS.ORDER_COUNT FOR CUSTOMER_ID := BIND_VALUES(ARRAY[1, 2, 3])",
      "SELECT ACCOUNT.AGE, ACCOUNT.COUNTRY, ACCOUNT.SIGNUP_DATE FOR ACCOUNT_ID := BIND_VALUE(42)",
      "CREATE FEATURES IN SHOP AS SELECT CUSTOMER_ID := INPUT(BIGINT), "
      "ORDERS := EXTERNAL_COLUMNS(CUSTOMER_ID BIGINT BIND TO CUSTOMER_ID, AMOUNT DOUBLE, TS TIMESTAMP "
      "FROM TABLE(SHOP.ORDERS)), TOTAL := SUM(ORDERS[AMOUNT]) GROUP BY ORDERS[CUSTOMER_ID]",
      "CREATE FEATURE SHOP.IS_VIP AS CASE WHEN SHOP.TOTAL > 1000 AND SHOP.COUNTRY IN ('FR', 'DE') THEN TRUE ELSE FALSE END",
      "SELECT A, B, A + B * 2 - (C / 3) AS D, COALESCE(E, F, 0) AS G FOR A := BIND_VALUES(ARRAY[1, 2]), B := 5",
      "WITH X := 1, Y := X + 1, SELECT Y, Y::VARCHAR AS Z",
      "SELECT EXTEND(CUSTOMER WITH ORDERS.TOTAL AS TOTAL, ORDERS.CNT AS CNT VIA CUSTOMER_ID BIND TO ID) AS C "
      "FOR ID := BIND_VALUES(ARRAY[10, 20, 30])",
      "SELECT COUNT(ORDER_ID) FILTER (WHERE AMOUNT > 10) GROUP BY CUSTOMER_ID AS N, "
      "ARRAY_AGG(AMOUNT ORDER BY TS DESC LIMIT 5) GROUP BY CUSTOMER_ID AS LAST_AMOUNTS",
      "SELECT RANK() OVER (PARTITION BY CUSTOMER_ID ORDER BY TS DESC) AS R, "
      "LAG(AMOUNT) OVER (ORDER BY TS ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) AS PREV",
      "SHOW FEATURES IN SHOP WHERE NAME LIKE 'ORDER%' ORDER BY NAME LIMIT 20",
      "DESCRIBE SHOP.TOTAL, SHOP.IS_VIP",
      "ALTER FEATURES SHOP.TOTAL SET DESCRIPTION = 'TOTAL SPENT', POSITION AFTER SHOP.CUSTOMER_ID",
      "SELECT TRANSFORM(ORDERS USING (SELECT AMOUNT, TS) METHOD UNNEST) AS T FOR CUSTOMER_ID := 7",
      "SELECT X[1:3], X[0], X[A, B AS C], EXTRACT(YEAR FROM TS), DATE '2024-01-01' AS D FOR X := ARRAY[1, 2, 3]",
      "SELECT EXTERNAL_SQL('SELECT 1 AS A' AS ROW(A BIGINT)) AS E, "
      "CAST(X AS DECIMAL(10, 2)) AS DEC, TRY_CAST(Y AS ARRAY<BIGINT>) AS ARR",
      "CONST LIMIT_N := 10, SELECT A FROM BIND_SQL(SELECT A FROM T WHERE B = 'x' AND C IN (1, 2)) LIMIT 10",
      "EXPLAIN (FORMAT JSON) SELECT A.B.C, -1.5 AS N, 2 ** 3 AS P, 'A' || 'B' AS S",
      "FORMAT (WIDTH(100)) SELECT A, B FOR A := BIND_VALUES(ARRAY[1, 2]), B := A * 2",
      "SELECT VARIANT(SHOP.TOTAL REPLACING FEATURE SHOP.ORDERS WITH SHOP.ORDERS_2024) AS T2024",
      "SELECT MACRO(A + B USING INPUTS A, B) AS M, RELATED(SHOP.TOTAL VIA SHOP.CUSTOMER_ID) AS R",
  };
  return statements;
}

std::string corpus_text() {
  std::string text;
  for (const auto& statement : corpus()) text += statement + ";\n";
  return text;
}

void set_counters(benchmark::State& state, size_t bytes, size_t statements) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["statement"] = benchmark::Counter(
      static_cast<double>(statements),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Lex(benchmark::State& state) {
  const std::string text = corpus_text();
  for (auto _ : state) {
    antlr4::ANTLRInputStream input(text);
    CorvexLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    tokens.fill();
    benchmark::DoNotOptimize(tokens.size());
  }
  set_counters(state, text.size(), corpus().size());
}
BENCHMARK(BM_Lex);

// One parser per statement, as the parse entry works.
template <typename ParseOne>
void parse_each(benchmark::State& state, ParseOne parse_one) {
  size_t bytes = 0;
  for (const auto& statement : corpus()) bytes += statement.size();
  for (auto _ : state) {
    for (const auto& statement : corpus()) {
      antlr4::ANTLRInputStream input(statement);
      CorvexLexer lexer(&input);
      lexer.removeErrorListeners();
      antlr4::CommonTokenStream tokens(&lexer);
      CorvexParser parser(&tokens);
      parser.removeErrorListeners();
      benchmark::DoNotOptimize(parse_one(parser, tokens));
    }
  }
  set_counters(state, bytes, corpus().size());
}

void BM_ParseLL(benchmark::State& state) {
  parse_each(state, [](CorvexParser& parser, antlr4::CommonTokenStream&) {
    return parser.multiStatement();
  });
}
BENCHMARK(BM_ParseLL);

void BM_ParseTwoStage(benchmark::State& state) {
  int fallbacks = 0;
  parse_each(state, [&](CorvexParser& parser, antlr4::CommonTokenStream& tokens) {
    auto* simulator = parser.getInterpreter<antlr4::atn::ParserATNSimulator>();
    simulator->setPredictionMode(antlr4::atn::PredictionMode::SLL);
    parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
    try {
      return parser.multiStatement();
    } catch (const antlr4::ParseCancellationException&) {
      ++fallbacks;
      tokens.seek(0);
      parser.reset();
      parser.setErrorHandler(std::make_shared<antlr4::DefaultErrorStrategy>());
      simulator->setPredictionMode(antlr4::atn::PredictionMode::LL);
      return parser.multiStatement();
    }
  });
  state.counters["fallbacks"] = fallbacks;
}
BENCHMARK(BM_ParseTwoStage);

void BM_ParseCorpusAsOneText(benchmark::State& state) {
  const std::string text = corpus_text();
  for (auto _ : state) {
    antlr4::ANTLRInputStream input(text);
    CorvexLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    CorvexParser parser(&tokens);
    parser.removeErrorListeners();
    benchmark::DoNotOptimize(parser.multiStatement());
  }
  set_counters(state, text.size(), corpus().size());
}
BENCHMARK(BM_ParseCorpusAsOneText);

// Nested parentheses are the costly case of this grammar: a parenthesis may
// open a subquery, a parenthesised expression or a call without a name, so
// every level multiplies the lookahead. The argument is the depth.
void nested(benchmark::State& state, antlr4::atn::PredictionMode mode) {
  const auto depth = static_cast<size_t>(state.range(0));
  const std::string text = "SELECT " + std::string(depth, '(') + "1" + std::string(depth, ')');
  for (auto _ : state) {
    antlr4::ANTLRInputStream input(text);
    CorvexLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    CorvexParser parser(&tokens);
    parser.removeErrorListeners();
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(mode);
    benchmark::DoNotOptimize(parser.singleStatement());
  }
}
void BM_NestedParenthesesLL(benchmark::State& state) { nested(state, antlr4::atn::PredictionMode::LL); }
void BM_NestedParenthesesSLL(benchmark::State& state) { nested(state, antlr4::atn::PredictionMode::SLL); }
BENCHMARK(BM_NestedParenthesesLL)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedParenthesesSLL)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
