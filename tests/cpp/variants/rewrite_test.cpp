// The VARIANT rewrite on small sets, and the macro, user-function and
// prepared-statement rewrites that feed it.
#include "components/orchestrator/services.h"
#include "components/translator/rewrites/rewrite_variant_calls.h"
#include "components/translator/rewrites/rewrite_variants.h"
#include "components/translator/rewrites/variant_serialization.h"
#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/output_data.h"
#include "shared/unicode_tables.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;
namespace orch = tarnwick::orchestrator;

// Runs the rewrites on small feature sets and checks functions, parameters, types and errors in
// the set afterwards. Macro calls and prepared statements are turned into VARIANT features, the
// form that rewrite_variants takes in, while calls of registered functions become features of that
// function; these stages are tested apart from rewrite_variants. The helpers build features and
// read parameters back as names, and CountingOperation wraps a registered operation to see when
// and how often it runs. The fixture needs the function library and engine components registered
// before the first test, and it resets the context variables around each test.
struct RewriteSuite : ::testing::Test {
  static void SetUpTestSuite() {
    load_library_once();
    orch::register_engine_components();
  }
  void SetUp() override { sh::reset_context_vars(); }
  // GoogleTest runs this after a failed assertion too, so a test that stops early still leaves the
  // context variables reset.
  void TearDown() override { sh::reset_context_vars(); }
  // GoogleTest builds a new fixture object for each test, so each one gets its own store, which
  // lives until the test body has ended.
  StoreInRequest store;
};

dm::FeaturePtr input(const std::string &name) {
  // The type is given twice: as the INPUT's type parameter and as the type of the feature itself.
  return feature(name, "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}, dm::scalar("BIGINT"));
}

dm::FeaturePtr binary(const std::string &name, const std::string &function, dm::ExprPtr a, dm::ExprPtr b) {
  return feature(name, function, {{"expr1", std::move(a)}, {"expr2", std::move(b)}}, dm::scalar("BIGINT"));
}

dm::FeaturePtr variant(const std::string &name, const std::string &base, const Names &origin,
                       std::vector<dm::ExprPtr> replacement) {
  std::vector<dm::ExprPtr> o;
  for (const auto &n : origin) o.push_back(id(n));
  // Origins and replacements are paired by position. Origins are names, while a replacement can be
  // any expression, such as id("Y") or lit(41). No feature type is passed here.
  return feature(name, "VARIANT", {{"base", id(base)}, {"origin", arr(o)}, {"replacement", arr(std::move(replacement))}});
}

std::string ident(const dm::FeaturePtr &f, const std::string &param) {
  const dm::ExprPtr e = f->param(param);
  return e && e->is_identifier() ? e->get_value_identifier() : "<" + (e ? e->repr() : std::string("none")) + ">";
}

// How many output entries of any namespace are named `name` (or `name_<suffix>`).
int reported(const std::string &name) {
  int n = 0;
  const sh::Value data = sh::get_output_data();
  // Values that are not maps are skipped. An entry counts on the exact name or on the name
  // followed by an underscore, so rewrite_variants_2 would count and rewrite_variantsX would not.
  for (const auto &[ns, entries] : data.as_map())
    if (entries.is_map())
      for (const auto &[entry, value] : entries.as_map()) n += entry == name || entry.starts_with(name + "_");
  return n;
}

// Counts the calls of a hub operation and passes them on.
struct CountingOperation {
  // Must stay declared above previous: members are initialized in declaration order, and previous
  // is looked up with op after name has been moved into it.
  std::string op;
  dm::LocalFeaturesOperation previous;
  int calls = 0;
  std::function<void(dm::LocalFeatures &)> before;
  explicit CountingOperation(std::string name) : op(std::move(name)), previous(dm::registered_local_features_operation(op)) {
    // The registered function holds a pointer to this object, so the object must stay in place for
    // as long as the operation is registered. A copy would leave the function counting on the
    // original.
    dm::register_local_features_operation(op, [this](dm::LocalFeatures &lf, const sh::CallArgs &a) {
      ++calls;
      // The hook runs ahead of the real operation, so it sees the set as the rewrite left it,
      // before types are computed.
      if (before) before(lf);
      return previous(lf, a);
    });
  }
  // Puts the wrapped operation back on every way out of the test, also when the rewrite throws.
  ~CountingOperation() { dm::register_local_features_operation(op, previous); }
};

// B := M * 2, M := X + 1, V := VARIANT(B, X -> Y).
std::shared_ptr<dm::LocalFeatures> chain_set(const Names &final_nodes) {
  auto lf = local_set({input("X"), input("Y"), binary("M", "ADD", id("X"), lit(1)), binary("B", "MULTIPLY", id("M"), lit(2)),
                       variant("V", "B", {"X"}, {id("Y")})});
  // The final nodes decide the outcome: with V alone, M can be changed in place, but with B beside
  // it M is still needed over X and a twin must appear.
  lf->set_final_nodes(final_nodes);
  lf->set_language(sh::LanguageEnum::DUCKDB);
  return lf;
}

TEST_F(RewriteSuite, FinalVariantAloneRewritesInPlace) {
  auto lf = chain_set({"V"});
  CountingOperation layers("compute_features_per_layer");
  // Written features and what reads them are typed again; the rest keeps its type.
  Names unknown_before_layers;
  layers.before = [&](dm::LocalFeatures &set) {
    for (const auto &[name, f] : set.items())
      if (f->feature_type && f->feature_type->is_unknown()) unknown_before_layers.push_back(name);
  };
  rw::rewrite_variants(*lf);
  // M now reads Y, B reads M, and V has taken over B's work, so all three lose their type. X and Y
  // keep theirs.
  EXPECT_EQ(unknown_before_layers, (Names{"M", "B", "V"}));
  EXPECT_EQ(ident(lf->get("M"), "expr1"), "Y");
  // V takes the function of its base, B, and reads M directly, which by now computes Y + 1.
  EXPECT_EQ(lf->get("V")->function, "MULTIPLY");
  EXPECT_EQ(ident(lf->get("V"), "expr1"), "M");
  EXPECT_FALSE(lf->contains("M__CTX_X_Y"));
  // The type parameter holds a literal, not an identifier, so ident returns its bracketed form.
  EXPECT_EQ(ident(lf->get("X"), "type").substr(0, 1), "<");  // inputs untouched
  EXPECT_EQ(reported("rewrite_variants"), 1);
  EXPECT_EQ(layers.calls, 1);
  // The types cleared by the rewrite have been computed again by the single layer pass.
  EXPECT_TRUE(lf->get("V")->feature_type->is_bigint());
}

TEST_F(RewriteSuite, FinalVariantBesideItsBaseGetsATwin) {
  auto lf = chain_set({"V", "B"});
  const dm::FeaturePtr old_m = lf->get("M");
  rw::rewrite_variants(*lf);
  // Compares pointers: M must be the very same feature object, not an equal copy.
  EXPECT_EQ(lf->get("M"), old_m);
  EXPECT_EQ(ident(lf->get("M"), "expr1"), "X");
  ASSERT_TRUE(lf->contains("M__CTX_X_Y"));
  EXPECT_EQ(lf->get("M__CTX_X_Y")->function, "ADD");
  EXPECT_EQ(ident(lf->get("M__CTX_X_Y"), "expr1"), "Y");
  // V goes through the twin, (Y + 1) * 2, while B below still computes (X + 1) * 2.
  EXPECT_EQ(ident(lf->get("V"), "expr1"), "M__CTX_X_Y");
  EXPECT_EQ(ident(lf->get("B"), "expr1"), "M");
  // The literal positions keep the copied feature's very expressions.
  EXPECT_EQ(lf->get("M__CTX_X_Y")->param("expr2"), old_m->param("expr2"));
}

TEST_F(RewriteSuite, NoVariantNoReportNoLayers) {
  auto lf = local_set({input("X"), binary("M", "ADD", id("X"), lit(1))});
  lf->set_final_nodes({"M"});
  lf->set_language(sh::LanguageEnum::DUCKDB);
  CountingOperation layers("compute_features_per_layer");
  rw::rewrite_variants(*lf);
  EXPECT_EQ(reported("rewrite_variants"), 0);
  EXPECT_EQ(layers.calls, 0);
  // The type is still the one given by the helper, since no layer pass has run to compute it.
  EXPECT_TRUE(lf->get("M")->feature_type->is_bigint());
}

TEST_F(RewriteSuite, DiamondKeepsTheUnvariedFeatureRight) {
  // F := A + B, A := B * 2, B := X + 1, V := VARIANT(F, X -> Y). A and its
  // twin must not merge: F still reads A and B over X.
  auto lf = local_set({input("X"), input("Y"), binary("B", "ADD", id("X"), lit(1)), binary("A", "MULTIPLY", id("B"), lit(2)),
                       binary("F", "ADD", id("A"), id("B")), variant("V", "F", {"X"}, {id("Y")})});
  lf->set_final_nodes({"F", "V"});
  lf->set_language(sh::LanguageEnum::DUCKDB);
  rw::rewrite_variants(*lf);
  EXPECT_EQ(ident(lf->get("F"), "expr1"), "A");
  EXPECT_EQ(ident(lf->get("F"), "expr2"), "B");
  EXPECT_EQ(ident(lf->get("A"), "expr1"), "B");
  EXPECT_EQ(ident(lf->get("V"), "expr1"), "A__CTX_X_Y");
  // F reads B directly and also through A. Under {X: Y} both paths must meet in the one twin
  // B__CTX_X_Y, or V would mix values computed over X and over Y.
  EXPECT_EQ(ident(lf->get("V"), "expr2"), "B__CTX_X_Y");
  EXPECT_EQ(ident(lf->get("A__CTX_X_Y"), "expr1"), "B__CTX_X_Y");
  EXPECT_EQ(ident(lf->get("B__CTX_X_Y"), "expr1"), "Y");
}

TEST_F(RewriteSuite, VariantOfAVariantComputesTheInnermostBase) {
  // W replaces Z in a variant of B; the inner replacement applies too: W is
  // V1 (B with X as Y) with Z as Q.
  auto lf = local_set({input("X"), input("Y"), input("Z"), input("Q"), binary("B", "ADD", id("X"), id("Z")),
                       variant("V1", "B", {"X"}, {id("Y")}), variant("W", "V1", {"Z"}, {id("Q")})});
  lf->set_final_nodes({"W"});
  lf->set_language(sh::LanguageEnum::DUCKDB);
  rw::rewrite_variants(*lf);
  // W's {Z: Q} joins V1's {X: Y}, so B := X + Z becomes Y + Q. W takes B's function directly and
  // does not read V1.
  EXPECT_EQ(lf->get("W")->function, "ADD");
  EXPECT_EQ(ident(lf->get("W"), "expr1"), "Y");
  EXPECT_EQ(ident(lf->get("W"), "expr2"), "Q");
}

TEST_F(RewriteSuite, ReplacementByALiteralAndCatalogClosedAfterwards) {
  auto lf = local_set({input("X"), binary("M", "ADD", id("X"), lit(1)), variant("V", "M", {"X"}, {lit(41)})});
  lf->set_final_nodes({"V"});
  lf->set_language(sh::LanguageEnum::DUCKDB);
  rw::rewrite_variants(*lf);
  const dm::ExprPtr e = lf->get("V")->param("expr1");
  // Must be an assertion that stops the test, because the value is read from the literal next. V
  // has become 41 + 1.
  ASSERT_TRUE(e->is_literal()) << e->repr();
  EXPECT_EQ(e->get_value(), sh::Value(int64_t{41}));
  EXPECT_EQ(rw::current_expr_catalog(), nullptr);
}

TEST_F(RewriteSuite, MissingDeclaredPositionIsReported) {
  // A feature upstream of a VARIANT must fill every declared position.
  auto lf = local_set({input("X"), feature("M", "ADD", {{"expr1", id("X")}}), variant("V", "M", {"X"}, {lit(1)})});
  lf->set_final_nodes({"V"});
  lf->set_language(sh::LanguageEnum::DUCKDB);
  EXPECT_EQ(code_of([&] { rw::rewrite_variants(*lf); }), "PARAMETER-NOT-FOUND");
  // The error leaves rewrite_variants by exception, and the catalog it opened must be closed on
  // that path too.
  EXPECT_EQ(rw::current_expr_catalog(), nullptr);
}

// ---- calls ----

dm::FeaturePtr call(const std::string &name, const std::string &callee, std::vector<dm::ExprPtr> args) {
  std::vector<std::pair<std::string, dm::ExprPtr>> params{{"function", id(callee)}};
  // Arguments are named position_0, position_1 and so on, after the callee. The rewrites pair them
  // in this order with a macro's inputs or a function's declared positions.
  for (size_t i = 0; i < args.size(); ++i) params.emplace_back("position_" + std::to_string(i), args[i]);
  return feature(name, "POTENTIAL_MACRO_OR_UDF", params);
}

dm::FeaturePtr macro(const std::string &name, const std::string &base, const Names &inputs) {
  std::vector<dm::ExprPtr> names;
  // Inputs are feature literals, not identifiers, so a name with a dot such as sales.amount is
  // carried as one value; names_of reads them back as strings.
  for (const auto &n : inputs) names.push_back(dm::Expression::LiteralFeature(n));
  return feature(name, "MACRO", {{"base", id(base)}, {"inputs", arr(names)}});
}

Names names_of(const dm::ExprPtr &array) {
  Names out;
  for (const auto &e : array->get_inner_exprs()) out.push_back(e->get_value_str());
  return out;
}

TEST_F(RewriteSuite, MacroCallsBecomeVariants) {
  // Kept in variables so that the checks below can compare pointers: the call's argument objects
  // must move into the VARIANT unchanged.
  const dm::ExprPtr x = id("x"), one = lit(1);
  auto lf = local_set({macro("m", "f", {"a", "b"}), call("c1", "m", {x, one}), call("c2", "m", {id("y"), lit(2), lit(3)})});
  rw::rewrite_macros(*lf);
  const dm::FeaturePtr c1 = lf->get("c1");
  ASSERT_EQ(c1->function, "VARIANT");
  EXPECT_EQ(c1->params.keys(), (Names{"base", "origin", "replacement"}));
  // The set has no feature called f, so the macro rewrite passes the base on without needing it
  // there.
  EXPECT_EQ(c1->param("base")->get_value_identifier(), "f");
  EXPECT_TRUE(c1->param("base")->type->is_feature());
  EXPECT_TRUE(c1->param("origin")->type->get_array_inner_type()->is_feature());
  EXPECT_EQ(names_of(c1->param("origin")), (Names{"a", "b"}));
  const auto replacement = c1->param("replacement")->get_inner_exprs();
  ASSERT_EQ(replacement.size(), 2u);
  EXPECT_EQ(replacement[0], x);
  EXPECT_EQ(replacement[1], one);
  // Surplus arguments are dropped.
  EXPECT_EQ(lf->get("c2")->param("replacement")->get_inner_exprs().size(), 2u);
}

TEST_F(RewriteSuite, CallsOfUserFunctionsAndErrors) {
  auto config = std::make_shared<dm::FunctionConfig>();
  config->name = "TT_VARIANT_UDF";
  config->positions = {"p", "q"};
  dm::register_function(config);
  // Removes the function from the global registry however the test ends, so that it is not visible
  // to later tests.
  struct Remove {
    ~Remove() { dm::get_global_function_registry().remove("TT_VARIANT_UDF"); }
  } remove;

  const dm::ExprPtr a = id("a"), b = lit(2);
  // The UDF feature in the set is what makes rewrite_macros pass over this call. Compare the name
  // nowhere below, which is neither a macro nor a UDF there and raises MACRO-NOT-FOUND.
  auto lf = local_set({feature("TT_VARIANT_UDF", "UDF"), call("u", "TT_VARIANT_UDF", {a, b})});
  rw::rewrite_macros(*lf);
  EXPECT_EQ(lf->get("u")->function, "POTENTIAL_MACRO_OR_UDF");
  rw::rewrite_udfs(*lf);
  EXPECT_EQ(lf->get("u")->function, "TT_VARIANT_UDF");
  // The positional arguments take the declared names p and q, and the callee parameter is gone.
  EXPECT_EQ(lf->get("u")->params.keys(), (Names{"p", "q"}));
  EXPECT_EQ(lf->get("u")->param("p"), a);
  EXPECT_EQ(lf->get("u")->param("q"), b);

  // Too few arguments, for a macro and for a function; nothing is applied.
  auto short_macro = local_set({macro("m", "f", {"a", "b"}), call("ok", "m", {id("x"), id("y")}), call("bad", "m", {id("x")})});
  EXPECT_EQ(code_of([&] { rw::rewrite_macros(*short_macro); }), "INVALID-ARGUMENT-COUNT");
  // The valid call comes first in the set and is still untouched, so a failure in a later call
  // leaves the earlier ones as they were.
  EXPECT_EQ(short_macro->get("ok")->function, "POTENTIAL_MACRO_OR_UDF");
  auto short_udf = local_set({call("bad", "TT_VARIANT_UDF", {id("x")})});
  EXPECT_EQ(code_of([&] { rw::rewrite_udfs(*short_udf); }), "INVALID-ARGUMENT-COUNT");

  auto unknown = local_set({call("c", "nowhere", {id("x")})});
  EXPECT_EQ(code_of([&] { rw::rewrite_macros(*unknown); }), "MACRO-NOT-FOUND");
  EXPECT_EQ(message_of([&] { rw::rewrite_macros(*unknown); }), "Macro nowhere not found");
}

TEST_F(RewriteSuite, PreparedStatementBecomesAVariantOverParameterFeatures) {
  // The suffix depends on the statement's name alone: the upper-cased short hash of "ps".
  const std::string rewrite_id = sh::unicode::upper(sh::hash_str("ps"));
  auto lf = local_set({feature("ps", "PREPARED_STATEMENT",
                               {{"base", id("f")},
                                {"inputs", arr({dm::Expression::LiteralFeature("a"), dm::Expression::LiteralFeature("sales.amount"),
                                                dm::Expression::LiteralFeature("refunds.amount")})}})});
  rw::rewrite_prepared_statements(*lf);
  const dm::FeaturePtr ps = lf->get("ps");
  ASSERT_EQ(ps->function, "VARIANT");
  EXPECT_EQ(ps->param("base")->get_value_identifier(), "f");
  EXPECT_EQ(names_of(ps->param("origin")), (Names{"a", "sales.amount", "refunds.amount"}));
  // Just the part after the last dot is kept, so sales.amount and refunds.amount share one
  // parameter name.
  EXPECT_EQ(names_of(ps->param("replacement")),
            (Names{"a_" + rewrite_id, "amount_" + rewrite_id, "amount_" + rewrite_id}));

  // With a trailing dot nothing follows the last dot, so x.y. gives an empty name and the result
  // is the bare suffix _I.
  const std::vector<std::tuple<std::string, std::string, std::string>> names = {
      {"a", "1A2B3C4D", "a_1A2B3C4D"}, {"sales.amount", "1A2B3C4D", "amount_1A2B3C4D"}, {"x.y.", "I", "_I"}};
  for (const auto &[name, rid, expected] : names) EXPECT_EQ(rw::generate_new_feature_name(name, rid), expected);

  // Parameters that nothing defines are declared as INPUTs of their input's
  // type, once per name; one that exists is left as it is.
  auto typed = local_set({input("a"), input("sales.amount"), input("refunds.amount"),
                          feature("amount_" + rewrite_id, "ADD", {}, dm::scalar("DOUBLE")),
                          feature("ps", "PREPARED_STATEMENT",
                                  {{"base", id("f")},
                                   {"inputs", arr({dm::Expression::LiteralFeature("a"),
                                                   dm::Expression::LiteralFeature("sales.amount")})}})});
  // The same input is listed twice, which must still declare a single parameter.
  auto only_a = local_set({input("a"), feature("ps", "PREPARED_STATEMENT",
                                               {{"base", id("f")},
                                                {"inputs", arr({dm::Expression::LiteralFeature("a"),
                                                                dm::Expression::LiteralFeature("a")})}})});
  rw::rewrite_prepared_statements(*typed);
  rw::rewrite_prepared_statements(*only_a);
  for (const auto &set : {typed, only_a}) {
    const dm::FeaturePtr parameter = set->get("a_" + rewrite_id);
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->function, "INPUT");
    // The declared type is an object held inside the literal's value, and it matches the BIGINT of
    // input a.
    EXPECT_EQ(parameter->param("type")->get_value().object_as<dm::Type>()->serialize(sh::LanguageEnum::CORVEX), "BIGINT");
  }
  // A feature of that name already existed, so it keeps its function and is not turned into an
  // INPUT.
  EXPECT_EQ(typed->get("amount_" + rewrite_id)->function, "ADD");
  // Three features: a, ps and the one new parameter.
  EXPECT_EQ(only_a->size(), 3u);

  auto none = local_set({input("X")});
  rw::rewrite_prepared_statements(*none);
  EXPECT_EQ(none->keys(), Names{"X"});
  auto two = local_set({feature("p1", "PREPARED_STATEMENT", {{"base", id("f")}, {"inputs", arr({})}}),
                        feature("p2", "PREPARED_STATEMENT", {{"base", id("f")}, {"inputs", arr({})}})});
  EXPECT_EQ(code_of([&] { rw::rewrite_prepared_statements(*two); }), "TOO_MANY_PREPARED_STATEMENTS");
  // The count is checked before anything is written, so the first statement is unchanged after the
  // error.
  EXPECT_EQ(two->get("p1")->function, "PREPARED_STATEMENT");
}

}  // namespace
