// The pre-processor runs on every request before parsing: a 5 KB query
// without metaprogramming pays the clean-up and the three scans; one with
// ten tokens also builds the constants query and replaces the tokens (the
// evaluation itself faked, so the figure is the pre-processor's own).
#include <benchmark/benchmark.h>

#include <string>

#include "components/meta/meta.h"
#include "components/orchestrator/services.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

namespace {

using tarnwick::shared::Value;

// About 5 KB of SELECT items, comments and string literals.
std::string plain_query() {
  std::string q = "-- a report\nSELECT ";
  for (int i = 0; q.size() < 5000; ++i) {
    if (i) q += ",\n  ";
    q += "COALESCE(ns.f" + std::to_string(i) + ", 'it''s " + std::to_string(i) + "') AS out" + std::to_string(i);
  }
  return q + "\nFROM ns.t /* done */";
}

std::string token_query() {
  std::string q = plain_query();
  const std::string at = "SELECT ";
  std::string tokens = "CONST c := 'X' SELECT ";
  for (int i = 0; i < 10; ++i) tokens += (i % 2 ? "@literal(" : "@echo(") + std::string(i < 5 ? "c" : "c || 'y'") + ") AS t" + std::to_string(i) + ", ";
  return tokens + q.substr(q.find(at) + at.size());
}

class Preprocessor {
 public:
  Preprocessor() {
    tarnwick::shared::set_user_context(Value(tarnwick::shared::Bravik::local()));
    fakes_->safe_query_tw_helper.bind(
        [](const tarnwick::orchestrator::RequestArgs &args) { return Value::map({{"query_sql", args.query}}); });
    fakes_->get_details_from_response.bind([](const Value &r, const std::optional<std::string> &) { return r; });
    // Every selected name answers a VARCHAR.
    fakes_->query_duckdb.bind([](const std::string &sql) {
      tarnwick::shared::ValueMap row;
      const std::string names = sql.substr(sql.rfind(" SELECT ") + 8);
      for (size_t from = 0; from <= names.size();) {
        size_t comma = names.find(", ", from);
        if (comma == std::string::npos) comma = names.size();
        const std::string name = names.substr(from, comma - from);
        row.set(name, name.ends_with("_TYPE") ? Value("VARCHAR") : Value("x"));
        from = comma + 2;
      }
      return Value::list({Value(std::move(row))});
    });
  }
  void run(const std::string &q) {
    tarnwick::shared::reset_context_vars();
    tarnwick::shared::set_user_context(Value(tarnwick::shared::Bravik::local()));
    tarnwick::shared::set_output_data_stack("default");
    benchmark::DoNotOptimize(tarnwick::meta::replace_metaprogramming_instructions(q));
  }

 private:
  tarnwick::orchestrator::ServicesOverride fakes_;
};

void BM_PreprocessPlainQuery(benchmark::State &state) {
  Preprocessor p;
  const std::string q = plain_query();
  for (auto _ : state) p.run(q);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * q.size()));
}
BENCHMARK(BM_PreprocessPlainQuery);

void BM_PreprocessTenTokens(benchmark::State &state) {
  Preprocessor p;
  const std::string q = token_query();
  for (auto _ : state) {
    try {
      p.run(q);
    } catch (const std::exception &) {
      state.SkipWithError("the faked evaluation does not answer the query");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * q.size()));
}
BENCHMARK(BM_PreprocessTenTokens);

}  // namespace
