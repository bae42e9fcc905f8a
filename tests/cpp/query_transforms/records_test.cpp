// The declarations the transform writers rely on: TRANSFORM_L and
// TRANSFORM_A are internal, dynamically typed, without signatures, every
// position evaluated DYNAMIC_FULL, and never expanded into SQL (a forced
// expansion of a TRANSFORM_L is refused, never written).
#include "components/translator/query/renderer.h"
#include "datamodel/functions/lookups.h"
#include "transforms_fixtures.h"

using namespace tw_test;

namespace {

struct Records : TransformSuite {};

TEST_F(Records, TransformLAndTransformA) {
  // Compared as a vector, so order counts as well as content: moving or adding a position in the
  // declaration fails here.
  const Names transform_l = {"from", "raw_query", "by", "imports", "fields", "select", "select_alias", "where",
                             "group_by", "having", "order_by", "order_by_asc_desc", "order_by_nulls", "limit", "offset",
                             "explicit_fields_for_select", "explicit_fields_for_where_and_groupby",
                             "explicit_fields_for_having_and_orderby", "fields_for_aggregates",
                             "fields_for_direct_dependencies_of_aggregates"};
  for (const auto &[name, positions] : std::vector<std::pair<std::string, Names>>{
           {"TRANSFORM_L", transform_l}, {"TRANSFORM_A", {"from", "raw_query", "by", "imports"}}}) {
    const auto f = dm::get_function_config(name);
    EXPECT_EQ(f->positions, positions) << name;
    // The expected modes are sized from the positions, so a position declared without its own mode
    // fails even if the others are right.
    EXPECT_EQ(f->evaluation_mode, std::vector<sh::EvaluationModeEnum>(positions.size(), sh::EvaluationModeEnum::DYNAMIC_FULL))
        << name;
    EXPECT_EQ(f->inference_mode, sh::InferenceModeEnum::DYNAMIC) << name;
    EXPECT_TRUE(f->signatures.empty()) << name;
    EXPECT_EQ(f->category, sh::FunctionCategoryEnum::INTERNAL) << name;
    // The one template entry is a refusal under L::SQL. Because the whole list is compared, adding
    // a template for some dialect would fail this test.
    EXPECT_EQ(f->templates, (std::vector<std::pair<L, dm::TemplateEntry>>{{L::SQL, dm::NOT_SUPPORTED}})) << name;
  }
}

TEST_F(Records, ForcedExpansionOfATransformLIsRefused) {
  auto tl = feature("l", "TRANSFORM_L",
                    {{"from", id(ARR)}, {"fields", arr({})}, {"select", arr({})}, {"select_alias", arr({})}});
  auto lf = array_set({tl}, {"l"});
  lf->set_language(L::DUCKDB);
  q::RendererSettings settings;
  settings.local_features = lf;
  settings.language = L::DUCKDB;
  settings.get_function_template_func = q::matching_function_templates(L::DUCKDB);
  auto jexpr = q::jexpr_factory(settings);
  q::JexprCall forced;
  // Rendering l with this flag asks for its TRANSFORM_L call to be written out in place of a
  // reference. As that function has no usable DuckDB template, the renderer must throw and not
  // emit text.
  forced.force_display_recursively = true;
  EXPECT_EQ(error_code_of([&] { jexpr->render(sh::Value(id("l")), forced); }), "FUNCTION-NOT-SUPPORTED-IN-DIALECT");
}

}  // namespace
