// Cost of printing the language's constructs back: each text of a small
// corpus (one SELECT list per construct family) is parsed and extracted
// once, then its SELECT list is printed at width 80 on every iteration.
#include <benchmark/benchmark.h>

#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/format/format_query.h"
#include "components/translator/functions/library.h"
#include "shared/pyrepr.h"

namespace {

using namespace tarnwick;

// The text is what gets parsed; the family only labels the result.
struct Corpus {
  const char *family;
  const char *text;
};

// The position in this array is the benchmark's argument. A new entry is picked up without further
// changes, because the range at the registration is computed from the array's size.
const Corpus kCorpus[] = {
    {"case", "SELECT CASE WHEN a > 1 THEN 'x' WHEN b THEN 'y' ELSE 'z' END AS c, CASE a WHEN 1 THEN 'one' END AS d"},
    {"constructors", "SELECT ROW(1 AS a, 2, 3) AS r, ARRAY[1, 2, 3] AS xs, xs[2:4:2] AS s, r[a, b AS c] AS e"},
    {"concatenation", "SELECT a || b || c AS s, CONCAT_WS('-', a, b) AS t, GREATEST(a, b, c) AS g"},
    {"aggregates", "SELECT SUM(amount) FILTER (WHERE amount > 0) GROUP BY region, day AS s, "
                   "ARRAY_AGG(name ORDER BY score DESC LIMIT 3) GROUP BY team AS a, MAX_BY(name, score, 3) GROUP BY team AS m"},
    {"windows", "SELECT SUM(amount) OVER (PARTITION BY account ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND "
                "CURRENT ROW) AS w, DENSE_RANK() OVER (ORDER BY t) AS r"},
    {"rows", "SELECT EXTEND(base WITH a AS x, b VIA f1, f2 BIND TO e1, e2) AS e, CARRY(a, b AS c INTO t) AS c, "
             "TRANSFORM(x USING (SELECT 1) KEY k METHOD UNNEST IMPORT a, b) AS t"},
    {"calls", "SELECT my_macro(a, b) AS m, PREPARED_STATEMENT(p USING INPUTS a, (b, c)) AS p, "
              "VARIANT(e REPLACING FEATURES a, b WITH c, d) AS v, INDEX_MULTI(x BY f) AS i"},
};

// Shares ownership of the extracted features, so they outlive the extraction result they came from
// and stay valid while the formatter points at them.
struct Prepared {
  std::shared_ptr<datamodel::LocalFeatures> lf;
  std::vector<std::string> select;
};

// Turns a text into what the printer needs: the extracted features, and the names of the selected
// ones in the order of the statement. The extraction names items by id, so the ids listed in the
// actions are translated into feature names at the end.
Prepared prepare(const char *text) {
  // The library and the engine components are set up on the first call only; later calls go
  // straight to the parse.
  static const bool ready = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    return true;
  }();
  (void)ready;
  auto parsed = parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  auto out = translator::antlr::get_feature_details_from_antlr_actions(actions, shared::Value::map(),
                                                                       actions.is_format_only());
  Prepared p{out.local_features, {}};
  for (const auto &a : actions) {
    // The action type is matched by substring on its string form, so a prefix or suffix around
    // SELECT_FEATURES does not matter. Other actions add nothing to the list.
    if (shared::py_str(a.get("action_type")).find("SELECT_FEATURES") == std::string::npos) continue;
    // An action without a "features" entry falls back to an empty list and is passed over.
    for (const shared::Value &id : a.get("features", shared::Value::list()).as_list()) {
      std::string name = shared::py_str(id);
      // An id with no entry in the mapping is kept as it stands and used as the name itself.
      if (const std::string *mapped = out.ids_to_feature_names.find(name)) name = *mapped;
      p.select.push_back(name);
    }
  }
  return p;
}

void BM_PrintSelectList(benchmark::State &state) {
  const Corpus &c = kCorpus[state.range(0)];
  Prepared p = prepare(c.text);
  // The formatter gets a raw pointer to the feature set, so p has to outlive it; declaring p first
  // ensures that.
  format::JexprFormatter jexpr(p.lf.get());
  // Building the document and laying it out are both inside the timing; parsing and extraction are
  // already done.
  for (auto _ : state)
    benchmark::DoNotOptimize(format::pretty_print(format::build_select_clause(p.select, *p.lf, jexpr), 80));
  state.SetLabel(c.family);
}
// DenseRange includes both ends, hence the minus one: the seven entries run as arguments 0 to 6,
// and one more would read past the array.
BENCHMARK(BM_PrintSelectList)->DenseRange(0, sizeof(kCorpus) / sizeof(kCorpus[0]) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
