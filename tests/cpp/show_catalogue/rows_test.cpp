// The catalogue rows of SHOW FUNCTIONS, SIGNATURES and TESTS on small
// declarations, the shared helpers, and the 300-second cache.
#include <gtest/gtest.h>

#include "components/actions/show_rows.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/registry.h"
#include "shared/cache.h"
#include "shared/context_vars.h"
#include "shared/logging.h"

namespace {

using namespace tarnwick;
namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::FunctionCategoryEnum;
using shared::RestrictionEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Builds the list-of-text value that array columns such as PARAMETER_TYPES are compared with.
Value texts(std::initializer_list<const char *> items) {
  ValueList out;
  for (const char *s : items) out.push_back(Value(s));
  return Value(std::move(out));
}

// Has the shape of DISPLAY_ORDER: the category's number first, then the order within the category.
Value pair(int64_t a, int64_t b) { return Value(ValueList{Value(a), Value(b)}); }

// Holds just the two columns that the sequencing helper sorts by.
Value row(const char *name, int64_t a, int64_t b) {
  return Value(ValueMap{{"NAME", Value(name)}, {"DISPLAY_ORDER", pair(a, b)}});
}

std::vector<std::string> names(const ValueList &rows) {
  std::vector<std::string> out;
  for (const Value &r : rows) out.push_back(r.as_map().at("NAME").as_string());
  return out;
}

// The result points into the given list and is null if no row has the name. The list must
// therefore outlive the pointer and stay unchanged while it is in use.
const ValueMap *find_row(const ValueList &rows, const std::string &name) {
  for (const Value &r : rows)
    if (r.as_map().at("NAME") == Value(name)) return &r.as_map();
  return nullptr;
}

// By default the expected output is a pair of value and type, here "1" and BIGINT. Restrictions
// can be absent or present but empty, and the tests use both.
dm::Example ex(const char *call, Value out = Value(ValueList{Value("1"), shared::enum_value(DataTypeEnum::BIGINT)}),
               std::optional<std::vector<RestrictionEnum>> restrictions = std::nullopt) {
  return dm::example(call, "1", out, "note", std::move(restrictions));
}

TEST(ShowRowsHelpers, SequencingCategoriesOperatorsAndCounts) {
  // Sorting goes by category number, then declared order, then name. ABS has category 1 and comes
  // first; LEFT and LOWER tie at 3, 100 and are settled by name; TRIM follows with 200.
  ValueList rows{row("TRIM", 3, 200), row("LOWER", 3, 100), row("ABS", 1, 100), row("LEFT", 3, 100)};
  actions::sequentialize_display_order(rows);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"ABS", "LEFT", "LOWER", "TRIM"}));
  // The second number is replaced by a count from 1 that restarts with each category, so ABS
  // becomes 1, 1 and TRIM, the third row of category 3, becomes 3, 3.
  EXPECT_EQ(rows[0].as_map().at("DISPLAY_ORDER"), pair(1, 1));
  EXPECT_EQ(rows[3].as_map().at("DISPLAY_ORDER"), pair(3, 3));

  // The double underscore separates category from subcategory, and a single one turns into a
  // space: DATE_AND_TIME__ARITHMETIC_DATE gives "Date And Time" and "Arithmetic Date". A name
  // without a double underscore gives a list of one.
  const std::vector<std::pair<FunctionCategoryEnum, Value>> categories = {
      {FunctionCategoryEnum::MATH__ARITHMETIC, texts({"Math", "Arithmetic"})},
      {FunctionCategoryEnum::DATE_AND_TIME__ARITHMETIC_DATE, texts({"Date And Time", "Arithmetic Date"})},
      {FunctionCategoryEnum::PERMISSION, texts({"Permission"})},
  };
  for (const auto &[c, expected] : categories) EXPECT_EQ(actions::format_category(c), expected);

  EXPECT_EQ(actions::clean_operator("{{ a }} + {{b}}"), "a + b");
  EXPECT_EQ(actions::clean_operator("{{x}}"), "x");
  // Once the braces and blanks are gone nothing is left, and that counts as having no operator,
  // the same as no input at all.
  EXPECT_EQ(actions::clean_operator("{{  }}   "), std::nullopt);
  EXPECT_EQ(actions::clean_operator(std::nullopt), std::nullopt);

  auto config = dm::make_function_config(
      {.name = "CNT",
       .category = FunctionCategoryEnum::MATH__ARITHMETIC,
       .doc = dm::FunctionDoc::create({.signatures = {{.examples = std::vector<dm::ExampleItem>{ex("CNT(3)")}},
                                                      {.examples = std::vector<dm::ExampleItem>{ex("CNT(4)")}}}}),
       .examples = std::vector<dm::ExampleItem>{ex("CNT(1)"), dm::examples_label("more"), ex("CNT(2)")}});
  // Two examples of its own plus one from each of the two documented signatures make 4. The "more"
  // label is a heading and is not counted.
  EXPECT_EQ(actions::count_examples(*config), 4);
}

TEST(ShowRowsSignatures, DocumentedSignatures) {
  using S = dm::DocSignature;
  // The five entries are: one with every field set, one with a result but no parameters, one with
  // parameters but no result, one with neither, and a repeat of the second.
  std::vector<S> sigs = {
      {.parameters = {{.name = "x", .type = "BIGINT"},
                      {.name = "y", .type = "VARCHAR", .optional = true, .default_value = "'a'"},
                      {.name = "z", .type = "DOUBLE", .optional = true, .default_value = ""},
                      {.name = "w", .type = "ARRAY<T>", .default_value = "1"}},
       .return_type = dm::DocReturn{"T", "the result"},
       .generics_types = {{.name = "T", .family = dm::DocGenericTypeFamily::NUMERIC},
                          {.name = "C",
                           .family = dm::DocGenericTypeFamily::CUSTOM,
                           .custom_types = {DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR}}},
       .sig_notes = "own notes",
       .category = FunctionCategoryEnum::PERMISSION,
       .description = "own description",
       .display_order = 7},
      {.return_type = dm::DocReturn{"BIGINT", ""}, .description = ""},
      {.parameters = {{.name = "x", .type = "BIGINT"}}},
      {.label = "dropped: neither parameters nor result"},
      {.return_type = dm::DocReturn{"BIGINT", ""}, .description = ""},
  };
  // The arguments after the signatures' names are function-level values, including order 300, that
  // a signature falls back on when it has none of its own.
  ValueList rows = actions::build_signature_rows("F", FunctionCategoryEnum::MATH__ARITHMETIC, sigs, "doc description",
                                                 300, "doc notes", "{{ a }} ! {{ b }}");
  // The fourth signature is dropped, so rows[3] comes from the fifth, which is what the UNIQID
  // comparison at the end relies on.
  ASSERT_EQ(rows.size(), 4u);
  const ValueMap &full = rows[0].as_map();
  // Each parameter shows a different rule. y is optional with a default and prints it, z is
  // optional with an empty default and prints [optional], and w has a default but is not optional,
  // so the default is not printed.
  EXPECT_EQ(full.at("SIGNATURE"), Value("F(x: BIGINT, y: VARCHAR = 'a', z: DOUBLE [optional], w: ARRAY<T>) -> T"));
  // The signature's own category replaces the function's Math and Arithmetic.
  EXPECT_EQ(full.at("CATEGORY"), texts({"Permission"}));
  EXPECT_EQ(full.at("DESCRIPTION"), Value("own description"));
  EXPECT_EQ(full.at("NOTES"), Value("own notes"));
  EXPECT_EQ(full.at("OPERATOR"), Value("a ! b"));
  // Only the second number is compared, since the first one stands for the category.
  EXPECT_EQ(full.at("DISPLAY_ORDER").as_list()[1], Value(7));
  EXPECT_EQ(full.at("PARAMETER_TYPES"), texts({"BIGINT", "VARCHAR", "DOUBLE", "ARRAY<T>"}));
  EXPECT_EQ(full.at("RETURN_DESCRIPTION"), Value("the result"));
  const ValueMap &generics = full.at("GENERICS").as_map();
  // A named family is expanded into its member types, while a CUSTOM one lists exactly the types
  // it was given.
  EXPECT_EQ(generics.at("T").as_map().at("types"),
            texts({"TINYINT", "SMALLINT", "INTEGER", "BIGINT", "FLOAT", "DOUBLE", "DECIMAL"}));
  EXPECT_EQ(generics.at("T").as_map().at("description"), Value("Any numeric type"));
  EXPECT_EQ(generics.at("C").as_map().at("types"), texts({"BIGINT", "VARCHAR"}));
  EXPECT_EQ(generics.at("C").as_map().at("description"), Value("Custom types: BIGINT | VARCHAR"));

  const ValueMap &no_params = rows[1].as_map();
  EXPECT_EQ(no_params.at("SIGNATURE"), Value("F() -> BIGINT"));
  // A documented signature without parameters has null here and not an empty list. The rows built
  // from declared signatures differ on this point.
  EXPECT_TRUE(no_params.at("PARAMETER_NAMES").is_null());
  EXPECT_TRUE(no_params.at("PARAMETER_TYPES").is_null());
  // An empty description counts as missing, so the function's own is used.
  EXPECT_EQ(no_params.at("DESCRIPTION"), Value("doc description"));
  EXPECT_EQ(no_params.at("NOTES"), Value("doc notes"));
  EXPECT_EQ(no_params.at("DISPLAY_ORDER").as_list()[1], Value(300));
  EXPECT_TRUE(no_params.at("GENERICS").is_null());

  // Without a result the arrow is left out too.
  EXPECT_EQ(rows[2].as_map().at("SIGNATURE"), Value("F(x: BIGINT)"));
  EXPECT_TRUE(rows[2].as_map().at("RETURN_TYPE").is_null());
  // Equal content, equal UNIQID; different content, different UNIQID.
  EXPECT_EQ(rows[1].as_map().at("UNIQID"), rows[3].as_map().at("UNIQID"));
  EXPECT_NE(rows[1].as_map().at("UNIQID"), rows[2].as_map().at("UNIQID"));
}

TEST(ShowRowsSignatures, DeclaredSignaturesWhenNoneAreDocumented) {
  // In a declared signature the last type is the result and those before it are the parameters.
  // BIGINT, DOUBLE, DOUBLE thus reads as two parameters returning DOUBLE, a lone BIGINT as no
  // parameters, and an empty entry gives no row.
  auto config = dm::make_function_config({.name = "G",
                                          .category = FunctionCategoryEnum::MATH__ARITHMETIC,
                                          .positions = {"a", "b"},
                                          .signatures = {{DataTypeEnum::BIGINT, DataTypeEnum::DOUBLE, DataTypeEnum::DOUBLE},
                                                         {DataTypeEnum::BIGINT},
                                                         {}},
                                          .doc = dm::FunctionDoc::create({.description = "gee", .display_order = 200})});
  ValueList rows = actions::fallback_signatures_from_config("G", *config);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].as_map().at("SIGNATURE"), Value("G(BIGINT, DOUBLE) -> DOUBLE"));
  // A declared signature has types but no names, so the names are taken from the function's
  // positions.
  EXPECT_EQ(rows[0].as_map().at("PARAMETER_NAMES"), texts({"a", "b"}));
  EXPECT_EQ(rows[0].as_map().at("DESCRIPTION"), Value("gee"));
  EXPECT_EQ(rows[0].as_map().at("DISPLAY_ORDER").as_list()[1], Value(200));
  EXPECT_EQ(rows[1].as_map().at("SIGNATURE"), Value("G() -> BIGINT"));
  // No parameters gives an empty list here, where a documented signature gives null.
  EXPECT_EQ(rows[1].as_map().at("PARAMETER_TYPES"), Value(ValueList{}));
  for (const char *k : {"LABEL", "RETURN_DESCRIPTION", "GENERICS", "NOTES", "OPERATOR"})
    EXPECT_TRUE(rows[0].as_map().at(k).is_null()) << k;
}

TEST(ShowRowsSignatures, FunctionsWithoutUsableSignaturesAreReported) {
  // This registry is shared by the whole process, so what is added has to be removed again or
  // later tests would find it in their catalogues.
  auto &global = dm::get_global_function_registry();
  dm::register_function({.name = "BARE_F", .category = FunctionCategoryEnum::MATH__ARITHMETIC});
  // This one has a usable declared signature, so leaving it out can only be due to the documented
  // one, which has a label but nothing to print.
  dm::register_function({.name = "EMPTY_SIG_F",
                         .category = FunctionCategoryEnum::MATH__ARITHMETIC,
                         .signatures = {{DataTypeEnum::BIGINT}},
                         .doc = dm::FunctionDoc::create({.signatures = {{.label = "nothing to render"}}})});
  // The capture has to exist before the builder runs, because the messages are logged during the
  // build.
  shared::log::CapturedLogs logs;
  ValueList rows = actions::generate_dict_for_show_function_signatures();
  global.remove("BARE_F");
  global.remove("EMPTY_SIG_F");
  EXPECT_EQ(logs.find("No signatures found for function BARE_F").size(), 1u);
  // Documented signatures win even when none renders: the declared ones are not used.
  EXPECT_EQ(logs.find("No renderable signatures found for function EMPTY_SIG_F").size(), 1u);
  EXPECT_EQ(find_row(rows, "EMPTY_SIG_F"), nullptr);
}

TEST(ShowRowsTests, ExampleWalkOrderAndFields) {
  // The examples cover the cases of the walk: a pair with a null value and two restrictions, a
  // label to skip, an output that is not a pair with an empty restriction list, and an example
  // that belongs to a documented signature.
  auto config = dm::make_function_config(
      {.name = "H",
       .category = FunctionCategoryEnum::MATH__ARITHMETIC,
       .doc = dm::FunctionDoc::create(
           {.display_order = 100,
            .signatures = {{.category = FunctionCategoryEnum::PERMISSION,
                            .display_order = 5,
                            .examples = std::vector<dm::ExampleItem>{ex("H(3)")}}}}),
       .examples = std::vector<dm::ExampleItem>{
           ex("H(1)", Value(ValueList{Value(), shared::enum_value(DataTypeEnum::BIGINT)}),
              std::vector<RestrictionEnum>{RestrictionEnum::TRINO, RestrictionEnum::OFFLINE}),
           dm::examples_label("heading"), ex("H(2)", Value("text only"), std::vector<RestrictionEnum>{})}});
  std::vector<actions::CatalogueExample> seen;
  // The callback runs once per example, in the order of the walk: the function's own examples
  // first, then those of its signatures. The label between H(1) and H(2) is passed over, which
  // leaves three.
  actions::collect_examples("H", config->category, *config, [&](const actions::CatalogueExample &e) { seen.push_back(e); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].example->call, "H(1)");
  EXPECT_EQ(seen[1].example->call, "H(2)");
  EXPECT_EQ(seen[2].example->call, "H(3)");
  EXPECT_EQ(seen[0].source, actions::CatalogueExample::Source::Declaration);
  EXPECT_EQ(seen[2].source, actions::CatalogueExample::Source::DocumentedSignature);
  // An example declared on the function takes the function's category and its order 100, while one
  // under a signature takes the signature's PERMISSION and 5.
  EXPECT_EQ(seen[0].category, FunctionCategoryEnum::MATH__ARITHMETIC);
  EXPECT_EQ(seen[0].display_order[1], 100);
  EXPECT_EQ(seen[2].category, FunctionCategoryEnum::PERMISSION);
  EXPECT_EQ(seen[2].display_order[1], 5);

  auto &global = dm::get_global_function_registry();
  // The same config goes into the registry, so the rows below are built from the examples just
  // walked.
  dm::register_function(std::const_pointer_cast<dm::FunctionConfig>(
      std::shared_ptr<const dm::FunctionConfig>(config)));
  ValueList rows = actions::generate_dict_for_show_function_tests();
  // The rows are already built, so H can leave the shared registry before the checks.
  global.remove("H");
  // These pointers refer to maps inside rows, which stays unchanged until the test ends.
  std::vector<const ValueMap *> h;
  for (const Value &r : rows)
    if (r.as_map().at("NAME") == Value("H")) h.push_back(&r.as_map());
  ASSERT_EQ(h.size(), 3u);
  const ValueMap &first = *h[0];
  EXPECT_EQ(first.at("CALL"), Value("H(1)"));
  // A null value in the pair becomes the text "NULL", so it can be told from a missing
  // expectation, and the type beside it is still reported.
  EXPECT_EQ(first.at("EXPECTED_OUTPUT"), Value("NULL"));
  EXPECT_EQ(first.at("EXPECTED_TYPE"), Value("BIGINT"));
  // Given as TRINO, OFFLINE but listed in alphabetical order, so the order in the declaration does
  // not show.
  EXPECT_EQ(first.at("RESTRICTIONS"), texts({"OFFLINE", "TRINO"}));
  // The output of H(2) is plain text and not a pair, so there is no type to report.
  EXPECT_TRUE(h[1]->at("EXPECTED_TYPE").is_null());
  // An empty list of restrictions is shown as null, not as an empty list.
  EXPECT_TRUE(h[1]->at("RESTRICTIONS").is_null());
  EXPECT_EQ(h[2]->at("CATEGORY"), texts({"Permission"}));
}

// The catalogues are shared by every request for 300 seconds, so they hold
// the declarations alone, never one request's own functions.
TEST(ShowRowsFunctions, RowsAndNoRequestFunctions) {
  auto &global = dm::get_global_function_registry();
  // Registered without any documentation, so its row shows what the columns hold when there is
  // nothing to fill them with.
  dm::register_function({.name = "PUB_F",
                         .category = FunctionCategoryEnum::MATH__ARITHMETIC,
                         .positions = {"x"},
                         .aliases = std::vector<std::string>{},
                         .operator_form = "{{ x }} !"});
  // Differs from PUB_F in its INTERNAL category, which is what keeps it out of the listing.
  dm::register_function({.name = "HIDDEN_F", .category = FunctionCategoryEnum::INTERNAL});
  dm::register_operator({.name = "BANG_OP",
                         .display_name = "",
                         .category = FunctionCategoryEnum::MATH__ARITHMETIC,
                         .doc = dm::OperatorDoc::create({.description = "bang"}),
                         .linked_functions = std::vector<std::string>{"PUB_F"}});
  dm::register_operator({.name = "NODOC_OP", .category = FunctionCategoryEnum::MATH__ARITHMETIC});
  // This goes into the request's own registry and not the shared one.
  dm::get_local_function_registry().add_function_as_json(
      "MINE", R"({"category": "MATH__ARITHMETIC", "positions": ["a"], "templates": {"DUCKDB": "{{a}}"}})");
  // MINE can be found by the normal lookup, so its absence from the rows below is the builder's
  // choice and not a failed registration.
  ASSERT_TRUE(dm::get_function_registry().get_function("MINE"));

  ValueList rows = actions::generate_dict_for_show_functions();
  EXPECT_EQ(find_row(rows, "MINE"), nullptr);
  EXPECT_EQ(find_row(rows, "HIDDEN_F"), nullptr);
  // An operator without documentation is left out, whereas a function without it is still listed,
  // as PUB_F shows.
  EXPECT_EQ(find_row(rows, "NODOC_OP"), nullptr);
  const ValueMap *f = find_row(rows, "PUB_F");
  const ValueMap *op = find_row(rows, "BANG_OP");
  // Stops the test here if either row is absent, because both pointers are dereferenced from now
  // on.
  ASSERT_TRUE(f && op);
  EXPECT_EQ(f->size(), 18u);
  // The aliases were declared as an empty list, and the row turns that into null.
  EXPECT_TRUE(f->at("ALIASES").is_null());
  EXPECT_TRUE(f->at("DESCRIPTION").is_null());
  EXPECT_TRUE(f->at("EVALUATION_MODE").is_null());
  EXPECT_TRUE(f->at("SUBCATEGORY").is_null());
  EXPECT_EQ(f->at("OPERATOR"), Value("x !"));
  // A count is 0 when there is nothing to count, unlike the text columns, which are null.
  EXPECT_EQ(f->at("SIGNATURES_COUNT"), Value(0));
  EXPECT_EQ(op->at("DESCRIPTION"), Value("bang"));
  EXPECT_EQ(op->at("LINKED_FUNCTIONS"), texts({"PUB_F"}));
  // Both in one category, declared order 0: ordered by name, numbered 1, 2.
  EXPECT_EQ(op->at("DISPLAY_ORDER").as_list()[1], Value(1));
  EXPECT_EQ(f->at("DISPLAY_ORDER").as_list()[1], Value(2));

  // The reset removes MINE together with the request's registry. The shared entries have to be
  // removed by name.
  shared::reset_context_vars();
  for (const char *n : {"PUB_F", "HIDDEN_F", "BANG_OP", "NODOC_OP"}) global.remove(n);
}

TEST(ShowRowsCache, OneBuildWithinTheTimeToLive) {
  auto &cache = shared::TtlCache::instance();
  // Stands in for the clock, so that the test can move time forward without waiting.
  double now = 1000;
  cache.clear();
  // The lambda refers to a local variable, so the clock has to be unset before this function
  // returns.
  cache.set_clock([&now] { return now; });
  auto &global = dm::get_global_function_registry();
  dm::register_function({.name = "FIRST_F", .category = FunctionCategoryEnum::MATH__ARITHMETIC});
  Value a = actions::cached_show_functions();
  dm::register_function({.name = "LATER_F", .category = FunctionCategoryEnum::MATH__ARITHMETIC});
  // At 1010 the entry is 10 seconds old and still served, so LATER_F, registered after the build,
  // does not show.
  now += 10;
  Value b = actions::cached_show_functions();
  EXPECT_EQ(a, b);
  EXPECT_EQ(find_row(b.as_list(), "LATER_F"), nullptr);
  // At 1300 the entry is exactly 300 seconds old and already counts as expired, so the catalogue
  // is built again and now includes LATER_F.
  now += 290;
  Value c = actions::cached_show_functions();
  EXPECT_NE(find_row(c.as_list(), "LATER_F"), nullptr);

  cache.set_clock(nullptr);
  cache.clear();
  global.remove("FIRST_F");
  global.remove("LATER_F");
}

}  // namespace
