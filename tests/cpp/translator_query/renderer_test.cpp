// The expression renderer over a three-layer fixture with a small test
// registry: column or expansion, nesting of forced names, arrays, the
// render context, the refusals and the expansion depth bound.
#include <gtest/gtest.h>

#include <map>

#include "components/orchestrator/services.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "datamodel/translator/sql_utils.h"
#include "query_fixtures.h"

namespace q = tarnwick::translator::query;
namespace orch = tarnwick::orchestrator;
using namespace tw_test;
using L = sh::LanguageEnum;

namespace {

// A kind that is neither literal, identifier, array, row nor empty.
dm::ExprPtr catalog() { return std::make_shared<dm::ArrayExpr>(std::vector<dm::ExprPtr>{}, nullptr, sh::ExpressionTypeEnum::CATALOG); }

struct Fixture : ::testing::Test {
  TemplatedFunctions fns;
  std::shared_ptr<dm::LocalFeatures> lf;
  std::shared_ptr<sh::ValueMap> layers = std::make_shared<sh::ValueMap>();

  void SetUp() override {
    fns.add("T_INPUT", {{L::SQL, dm::TemplateEntry::Text("src_{{ identifier }}")}});
    fns.add("T_ADD", {{L::SQL, dm::TemplateEntry::Text("{{ jexpr(p('a')) }} + {{ jexpr(p('b')) }}")},
                      {L::BIGQUERY, dm::TemplateEntry::Text("ADD64({{ jexpr(p('a')) }}, {{ jexpr(p('b')) }})")}});
    fns.add("T_EARLY", {{L::SQL, dm::TemplateEntry::Text("[*** not evaluable")}});
    fns.add("T_NONE", {});
    fns.add("T_OPT", {{L::SQL, dm::TemplateEntry::Text("{{ try_jexpr(p('a')) }}/{{ try_jexpr(p('b')) }}")}});
    fns.add("TRANSFORM_L", {{L::SQL, dm::TemplateEntry::Text("{{ gt('f') }}/{{ jexpr(p('from')) }}")}});
    lf = local_set({
        feature("x", "T_INPUT", {}, dm::scalar("BIGINT")),
        feature("y", "T_INPUT", {}, dm::scalar("BIGINT")),
        feature("s", "T_ADD", {{"a", id("x")}, {"b", id("y")}}),
        feature("inner", "T_ADD", {{"a", id("x")}, {"b", lit(1)}}),
        feature("t", "T_ADD", {{"a", id("s")}, {"b", id("inner")}}),
        feature("early", "T_EARLY", {{"a", id("x")}}),
        feature("uses_early", "T_ADD", {{"a", id("early")}, {"b", lit(2)}}),
        feature("none", "T_NONE"),
        feature("opt", "T_OPT", {{"a", id("x")}, {"b", empty()}}),
        feature("tl", "TRANSFORM_L", {{"from", id("x")}}),
    });
    for (auto [n, l] : std::vector<std::pair<const char *, int>>{{"x", 0}, {"y", 0}, {"s", 1}, {"t", 2}, {"early", 1}})
      layers->set(n, sh::Value(l));
  }

  q::RendererPtr renderer(std::optional<L> language = L::DUCKDB, bool with_layers = true, bool with_explicit = true) {
    q::RendererSettings s;
    s.local_features = lf;
    s.language = language;
    if (with_explicit) s.explicit_nodes = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x", "y", "s", "t", "early"});
    if (with_layers) s.layer_for_feature_min = layers;
    s.get_function_template_func = q::matching_function_templates(language.value_or(L::DUCKDB));
    return q::jexpr_factory(std::move(s));
  }

  static q::JexprCall at(int64_t layer, bool check = true, bool force = false, std::vector<std::string> forced = {}) {
    q::JexprCall c;
    c.layer = layer;
    c.check_explicit_node = check;
    c.force_display_recursively = force;
    c.forced_explicit_nodes = std::move(forced);
    return c;
  }
};

TEST_F(Fixture, ColumnOrExpansionUnderEachCondition) {
  auto r = renderer();
  // The layer writer's call: t computed here, s is an explicit column, inner expands.
  EXPECT_EQ(r->render(val(id("t")), at(2, false)), "\"s\" + \"x\" + 1");
  EXPECT_EQ(r->render(val(id("t")), at(2, false, false, {"t"})), "\"t\"");          // forced
  EXPECT_EQ(r->render(val(id("t")), at(2, true)), "\"t\"");                         // explicit
  EXPECT_EQ(r->render(val(id("ghost")), at(0)), "\"ghost\"");                       // not a feature
  EXPECT_EQ(r->render(val(id("t")), at(1, false)), "\"t\"");                        // another layer
  EXPECT_EQ(r->render(val(id("t")), at(1, true, true)), "\"s\" + \"x\" + 1");       // forced display
  EXPECT_EQ(error_code_of([&] { r->render(val(id("ghost")), at(0, true, true)); }), "FEATURE-NOT-FOUND");
  // The default layer is 0: a feature of layer 1 is a column, a feature without a layer expands.
  EXPECT_EQ(r->render(val(id("s")), at(0, false)), "\"s\"");
  EXPECT_EQ(r->render(val(id("inner")), q::JexprCall{.check_explicit_node = false}), "\"x\" + 1");
  EXPECT_EQ(renderer(L::BIGQUERY)->render(val(id("t")), at(2, false)), "ADD64(`s`, ADD64(`x`, 1))");
}

TEST_F(Fixture, ForcedNamesReachNestedLevelsButForcedDisplayDoesNot) {
  auto bare = renderer(L::DUCKDB, false, false);
  EXPECT_EQ(bare->render(val(id("t"))), "src_x + src_y + src_x + 1");
  EXPECT_EQ(bare->render(val(id("t")), at(0, true, false, {"x"})), "\"x\" + src_y + \"x\" + 1");
  // Without the explicit check the forced names of a level still hold at that level only.
  EXPECT_EQ(bare->render(val(id("t")), at(0, false, false, {"s"})), "\"s\" + src_x + 1");
  // Forced display expands t, but s below is a column again.
  EXPECT_EQ(renderer()->render(val(id("t")), at(2, true, true)), "\"s\" + \"x\" + 1");
}

TEST_F(Fixture, LongExplicitListsAnswerAsShortOnes) {
  // Past a few names the explicit nodes are looked up through an index; the
  // answers, and the forced names of nested levels, stay the same.
  auto with_explicit = [&](std::vector<std::string> names) {
    q::RendererSettings s;
    s.local_features = lf;
    s.language = L::DUCKDB;
    s.explicit_nodes = std::make_shared<std::vector<std::string>>(std::move(names));
    s.get_function_template_func = q::matching_function_templates(L::DUCKDB);
    return q::jexpr_factory(std::move(s));
  };
  std::vector<std::string> padding;
  for (int i = 0; i < 40; ++i) padding.push_back("pad" + std::to_string(i));
  std::vector<std::string> long_with_s = padding;
  long_with_s.push_back("s");
  for (const auto &r : {with_explicit({"s"}), with_explicit(long_with_s)}) {
    EXPECT_EQ(r->render(val(id("t"))), "\"s\" + src_x + 1");
    EXPECT_EQ(r->render(val(id("t")), at(0, true, false, {"x"})), "\"s\" + \"x\" + 1");
    EXPECT_EQ(r->render(val(id("s"))), "\"s\"");
    EXPECT_EQ(r->render(val(id("s")), at(0, false)), "src_x + src_y");
  }
  for (const auto &r : {with_explicit({}), with_explicit(padding)}) {
    EXPECT_EQ(r->render(val(id("t"))), "src_x + src_y + src_x + 1");
    EXPECT_EQ(r->render(val(id("t")), at(0, true, false, {"x"})), "\"x\" + src_y + \"x\" + 1");
    EXPECT_EQ(r->render(val(id("t")), at(0, true, false, {"pad3", "inner"})), "src_x + src_y + \"inner\"");
  }
}

TEST_F(Fixture, ArraysAreArrayBracketsInEveryLanguage) {
  for (L l : {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION, L::CORVEX})
    EXPECT_EQ(renderer(l)->render(val(arr({lit(1), lit(2), lit(3)}))), "ARRAY[1,2,3]") << sh::enum_name(l);
  EXPECT_EQ(renderer()->render(val(arr({id("x"), arr({})}))), "ARRAY[\"x\",ARRAY[]]");
  EXPECT_EQ(renderer()->render(val(empty())), "");
  EXPECT_EQ(renderer()->render(val(text("it''s"))), "'it''s'");
}

TEST_F(Fixture, TryJexprAndTheArrayTransformWrapper) {
  EXPECT_EQ(renderer(L::DUCKDB, false, false)->render(val(id("opt"))), "Some(src_x)/None");
  q::RendererSettings s;
  s.local_features = lf;
  s.language = L::DUCKDB;
  s.identifier_wrapper_factory = q::identifier_wrapper_for_options({"transform_a"});
  auto r = q::jexpr_factory(s);
  for (const char *name : {"a.b", "a/b", "a:b", "a#b"})
    EXPECT_EQ(r->render(val(id(name))), std::string("x.\"") + name + "\"");
  s.identifier_wrapper_factory = q::identifier_wrapper_for_options({});
  EXPECT_EQ(q::jexpr_factory(s)->render(val(id("a.b"))), "\"a.b\"");
}

TEST_F(Fixture, ACallsWrapperReachesEveryNestedExpansion) {
  // t expands through s (a column) and inner, whose x is one too: each column
  // takes the wrapper the call settles on, the renderer's own or the call's.
  const sh::Value element = q::identifier_wrapper_for_options({"transform_a"});
  const sh::Value plain = q::identifier_wrapper_for_options({});
  auto call = [&](const sh::Value &wrapper) {
    q::JexprCall c = at(2, false);
    c.identifier_wrapper = wrapper;
    return c;
  };
  q::RendererSettings s;
  s.local_features = lf;
  s.language = L::DUCKDB;
  s.explicit_nodes = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x", "s"});
  s.layer_for_feature_min = layers;
  s.get_function_template_func = q::matching_function_templates(L::DUCKDB);
  for (const sh::Value &own : {plain, element}) {
    s.identifier_wrapper_factory = own;
    auto r = q::jexpr_factory(s);
    const std::string own_text = own.as_object() == element.as_object() ? "x.\"s\" + x.\"x\" + 1" : "\"s\" + \"x\" + 1";
    EXPECT_EQ(r->render(val(id("t")), call(sh::Value())), own_text);
    EXPECT_EQ(r->render(val(id("t")), call(element)), "x.\"s\" + x.\"x\" + 1");
    EXPECT_EQ(r->render(val(id("t")), call(plain)), "\"s\" + \"x\" + 1");
    // The renderer's own texts again after the others.
    EXPECT_EQ(r->render(val(id("t")), call(sh::Value())), own_text);
  }
}

TEST_F(Fixture, TransformLTemplatesSeeTheLocalFields) {
  orch::ServicesOverride over;
  std::vector<std::string> asked;
  over->compute_local_fields_with_inferred_attributes_transform_l.bind(
      [&](const std::string &name, const dm::LocalFeaturesPtr &) {
        asked.push_back(name);
        return local_set({feature("f", "T_INPUT", {}, dm::scalar("VARCHAR"))});
      });
  EXPECT_EQ(renderer(L::DUCKDB, false, false)->render(val(id("tl"))), "VARCHAR/src_x");
  EXPECT_EQ(asked, std::vector<std::string>{"tl"});
}

TEST_F(Fixture, EveryContextNameOnce) {
  fns.add("T_ALL", {{L::SQL, dm::TemplateEntry::Text(
                                 "{{ jexpr(p('a')) }}|{{ try_jexpr(p('a')) }}|{{ ne(p('a')) }}|{{ gt(p('a')) }}|"
                                 "{{ gtf(p('a')) }}|{{ gto(p('a')) }}|{{ gta(p('a')) }}|{{ gie(p('arr'))|length }}|"
                                 "{{ ks(p('q'), p('q'), p('q'), p('q'), p('q'), p('d'))|length > 0 }}|{{ wi('a.b') }}|"
                                 "{{ qtwh is callable }}|{{ identifier }}|{{ function }}|{{ signature }}|"
                                 "{{ local_features is defined }}|{{ is_list(gie(p('arr'))) }}|{{ zip([1, 2], 'ab')|list }}|"
                                 "{{ language }}|{{ language == LanguageEnum.DUCKDB }}")}});
  auto all = feature("all", "T_ALL", {{"a", id("x")}, {"arr", arr({lit(1), lit(2)})}, {"q", lit(3)}, {"d", text("2024-01-01")}});
  all->signature = "sig";
  lf->set("all", all);
  EXPECT_EQ(renderer()->render(val(id("all"))),
            "\"x\"|Some(\"x\")|True|BIGINT|BIGINT|BIGINT|Int64|2|True|\"a.b\"|True|all|T_ALL|sig|True|True|"
            "[[1, 'a'], [2, 'b']]|LanguageEnum.DUCKDB|True");
}

TEST_F(Fixture, Refusals) {
  struct Row {
    std::function<void()> call;
    std::string code, message;
  };
  q::RendererSettings no_language;
  no_language.local_features = lf;
  q::RendererSettings no_getter = renderer()->settings();
  no_getter.get_function_template_func = nullptr;
  q::RendererSettings odd_getter = renderer()->settings();
  odd_getter.get_function_template_func = [](const std::string &) { return q::FunctionTemplate::from_other("<class 'int'>"); };
  auto r = renderer(L::DUCKDB, false, false);
  const Row rows[] = {
      // The language is checked before the node.
      {[&] { q::jexpr_factory(no_language)->render(sh::Value(sh::ValueList{})); }, "JEXPR-LANGUAGE-REQUIRED",
       "language must be set on jexpr_factory or on local_features"},
      {[&] { r->render(sh::Value(sh::ValueList{sh::Value(1)})); }, "JEXPR-SHOULD-NOT-BE-A-LIST", "node=[1] should not be a list!"},
      {[&] { r->render(sh::Value(5)); }, "JEXPR-MUST-BE-AN-EXPR", "node=5 must be a Expr! Not type(node)=<class 'int'>"},
      {[&] { r->render(val(row({lit(1)}))); }, "JEXPR-SHOULD-NOT-BE-ROW",
       "node=RowExpr(value=[LiteralExpr(value=1, type=BIGINT)], type=None) should not be a row!"},
      {[&] { r->render(val(catalog())); }, "NODE-NOT-LITERAL-OR-IDENTIFIER", ""},
      {[&] { q::jexpr_factory(no_getter)->render(val(id("t")), at(2, false)); }, "JEXPR-TEMPLATE-FACTORY-REQUIRED",
       "get_function_template_func is required"},
      {[&] { r->render(val(id("none"))); }, "JEXPR-CANNOT-FIND-TEMPLATE", "Can't find template for identifier='none'"},
      {[&] { r->render(val(id("uses_early"))); }, "EARLY-SQL-EVALUATION-FAILURE",
       "SQL output for identifier='early' will fail during SQL evaluation. Template: [*** not evaluable."},
      {[&] { q::jexpr_factory(odd_getter)->render(val(id("t")), at(2, false)); }, "UNSUPPORTED-TEMPLATE-TYPE",
       "Unsupported template type: type(template)=<class 'int'>"},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(error_code_of(row.call), row.code);
    if (!row.message.empty()) EXPECT_EQ(error_message_of(row.call), row.message) << row.code;
  }
  // A feature of the "[***" function written as a column never reaches its template.
  EXPECT_EQ(renderer()->render(val(id("uses_early")), at(0, false)), "\"early\" + 2");
}

// A chain of n features, each adding 1 to the one before, expands n levels.
std::shared_ptr<dm::LocalFeatures> chain(int n) {
  std::vector<dm::FeaturePtr> fs{feature("f0", "T_INPUT")};
  for (int i = 1; i <= n; ++i)
    fs.push_back(feature("f" + std::to_string(i), "T_ADD", {{"a", id("f" + std::to_string(i - 1))}, {"b", lit(1)}}));
  return local_set(fs);
}

// The templates found are kept under the declarations in force: a function
// declared again under the same name (a user's function of another
// request) is read with its new text, and a refusal is raised again.
TEST(FunctionTemplates, AFunctionDeclaredAgainIsReadWithItsNewText) {
  const auto text_of = [](const q::FunctionTemplate &t) { return t.compiled ? t.compiled->source() : std::string("-"); };
  {
    TemplatedFunctions fns;
    fns.add_sql("T_AGAIN", "first({{ identifier }})");
    EXPECT_EQ(text_of(q::matching_function_templates(L::DUCKDB)("T_AGAIN")), "first({{ identifier }})");
    EXPECT_EQ(text_of(q::matching_function_templates(L::DUCKDB)("T_AGAIN")), "first({{ identifier }})");
  }
  {
    TemplatedFunctions fns;
    fns.add_sql("T_AGAIN", "second({{ identifier }})");
    const q::TemplateGetter getter = q::matching_function_templates(L::DUCKDB);
    EXPECT_EQ(text_of(getter("T_AGAIN")), "second({{ identifier }})");
    EXPECT_EQ(text_of(q::matching_function_templates(L::TRINO)("T_AGAIN")), "second({{ identifier }})");
  }
  {
    TemplatedFunctions fns;
    fns.add("T_AGAIN", {{L::SQL, dm::TemplateEntry::Text("any")}, {L::DUCKDB, dm::NOT_SUPPORTED}});
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(error_code_of([] { q::matching_function_templates(L::DUCKDB)("T_AGAIN"); }),
                "FUNCTION-NOT-SUPPORTED-IN-DIALECT");
  }
  EXPECT_EQ(error_code_of([] { q::matching_function_templates(L::DUCKDB)("T_AGAIN"); }), "FUNCTION-NOT-FOUND");
  // A request's own function of a declared name is read while the request
  // lasts, and the process's text once the request's registry is dropped.
  TemplatedFunctions fns;
  fns.add_sql("T_OWN", "process({{ identifier }})");
  const q::TemplateGetter getter = q::matching_function_templates(L::DUCKDB);
  EXPECT_EQ(text_of(getter("T_OWN")), "process({{ identifier }})");
  auto own = std::make_shared<dm::FunctionConfig>();
  own->name = "T_OWN";
  own->templates = {{L::SQL, dm::TemplateEntry::Text("own({{ identifier }})")}};
  dm::get_local_function_registry().add_function(own);
  EXPECT_EQ(text_of(getter("T_OWN")), "own({{ identifier }})");
  sh::reset_context_vars();
  EXPECT_EQ(text_of(getter("T_OWN")), "process({{ identifier }})");
}

// A column name is quoted as quote_identifier writes it (or refused as it
// refuses it), whatever byte it holds and wherever: names of letters,
// digits and underscores are told eight bytes at a time, so each byte is
// tried at every place of names longer and shorter than that, in a dialect
// that doubles '"' and one that escapes '`' and '\\'.
TEST(ColumnNames, QuotedAsQuoteIdentifierWritesThem) {
  const auto written = [](auto write) {
    try {
      return write();
    } catch (const std::exception &) {
      return std::string("refused");
    }
  };
  for (const L language : {L::DUCKDB, L::BIGQUERY}) {
    for (size_t length : {1, 7, 8, 9, 16, 19}) {
      for (int byte = 0; byte < 256; ++byte) {
        for (size_t at = 0; at < length; ++at) {
          std::string name(length, 'a');
          for (size_t i = 0; i < length; ++i) name[i] = "Az_09zZ_"[i % 8];
          name[at] = static_cast<char>(byte);
          const std::string quoted = written([&] {
            std::string out = "head ";
            q::Renderer::append_quoted(out, name, language);
            return out;
          });
          ASSERT_EQ(quoted, written([&] { return "head " + dm::quote_identifier(name, language); }))
              << "byte " << byte << " at " << at << " of " << length;
        }
      }
    }
  }
}

// A query's renderer asks the getter once per function, the functions
// past the first few it keeps included, and writes each expansion with its
// own function's text.
TEST_F(Fixture, EachFunctionIsLookedUpOncePerRenderer) {
  constexpr int kFunctions = 40;
  std::vector<dm::FeaturePtr> fs{feature("c0", "T_INPUT")};
  std::string expected = "src_c0";
  for (int i = 1; i <= kFunctions; ++i) {
    const std::string name = "T_NEST" + std::to_string(i);
    fns.add_sql(name, "n" + std::to_string(i) + "({{ jexpr(p('a')) }})");
    fs.push_back(feature("c" + std::to_string(i), name, {{"a", id("c" + std::to_string(i - 1))}}));
    expected = "n" + std::to_string(i) + "(" + expected + ")";
  }
  std::map<std::string, int> asked;
  q::RendererSettings s;
  s.language = L::DUCKDB;
  s.local_features = local_set(fs);
  s.get_function_template_func = [&asked, found = q::matching_function_templates(L::DUCKDB)](const std::string &f) {
    ++asked[f];
    return found(f);
  };
  const q::RendererPtr r = q::jexpr_factory(s);
  const std::string top = "c" + std::to_string(kFunctions);
  EXPECT_EQ(r->render(val(id(top))), expected);
  EXPECT_EQ(r->render(val(id(top))), expected);
  EXPECT_EQ(asked.size(), static_cast<size_t>(kFunctions + 1));
  for (const auto &[function, times] : asked) EXPECT_EQ(times, 1) << function;
}

TEST_F(Fixture, ExpansionDepthIsBounded) {
  q::RendererSettings s;
  s.language = L::DUCKDB;
  s.get_function_template_func = q::matching_function_templates(L::DUCKDB);
  const int n = q::kMaxExpansionDepth - 1;  // n + 1 expansions, the leaf included
  s.local_features = chain(n);
  std::string sql = q::jexpr_factory(s)->render(val(id("f" + std::to_string(n))));
  EXPECT_TRUE(sql.starts_with("src_f0 + 1 + 1"));
  EXPECT_EQ(sql.size(), std::string("src_f0").size() + 4 * static_cast<size_t>(n));
  s.local_features = chain(n + 1);
  EXPECT_EQ(error_code_of([&] { q::jexpr_factory(s)->render(val(id("f" + std::to_string(n + 1)))); }), "VALUE-TOO-DEEP");
}

}  // namespace
