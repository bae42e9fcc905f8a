// Feature references written into SQL texts, the narrow load of unnamed
// features, and the release of deeply nested arrays.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "datamodel/translator/sql_utils.h"

using namespace tw_test;
using tarnwick::datamodel::FeaturePatternInSql;
using tarnwick::datamodel::extract_feature_patterns_in_sql;

TEST(FeaturePatternsInSql, ReferencesOutsideStringLiterals) {
  struct Row {
    std::string sql;
    // Each number is the zero-based offset of the percent sign: in "SELF.col=%NAME" nine
    // characters come before it, hence 9.
    std::vector<FeaturePatternInSql> expected;
  };
  const Row rows[] = {
      {"SELF.col=%NAME", {{"NAME", 9}}},
      {"WHERE f.id=%ID AND g=%a.b/c:d#e_1,", {{"ID", 11}, {"a.b/c:d#e_1", 21}}},
      {"x = '%IN_LITERAL' AND y = %OUT", {{"OUT", 26}}},
      {"x = 'it''s %STILL_IN' AND %AFTER", {{"AFTER", 26}}},
      {"100% done, %_no %.no % %%X", {{"X", 24}}},
      {"'unterminated %X", {}},
      {"", {}},
  };
  // A doubled quote stays inside its literal, so %STILL_IN is skipped and %AFTER is found at 26.
  // Underscores and dots may occur within a name but not begin one.
  for (const auto &r : rows) EXPECT_EQ(extract_feature_patterns_in_sql(r.sql), r.expected) << r.sql;
}

TEST(LocalFeaturesLoads, NarrowUnnamedLoadMatchesTheFullScan) {
  auto deep = feature("U2", "ADD");
  auto u1 = feature("U1", "ADD");
  u1->unnamed_dependencies.set("U2", deep);
  u1->unnamed_dependencies.set("OLD", feature("OLD_COPY", "ADD"));
  auto added = feature("N", "ADD");
  added->unnamed_dependencies.set("U1", u1);
  added->unnamed_dependencies.set("U3", feature("U3", "ADD"));

  auto narrow = local_set({feature("OLD", "ADD")});
  // Both sets hold the same OLD object, which lets the pointers be compared at the end.
  auto full = local_set({narrow->get("OLD")});
  narrow->set("N", added);
  full->set("N", added);
  narrow->load_unnamed_features_from({"N"});
  full->load_unnamed_features();
  EXPECT_EQ(narrow->keys(), full->keys());
  // N's direct dependencies U1 and U3 come before U2, which is reached through U1.
  EXPECT_EQ(narrow->keys(), (std::vector<std::string>{"OLD", "N", "U1", "U3", "U2"}));
  EXPECT_EQ(narrow->get("OLD"), full->get("OLD"));  // a held name is not replaced
}

TEST(ArrayRelease, DeepNestingIsDroppedWithoutRecursion) {
  dm::ExprPtr e = id("leaf");
  // Odd steps wrap the value in an array, even ones in a row with a literal, giving 200000 layers
  // of mixed kinds.
  for (int i = 0; i < 200000; ++i) e = (i % 2) ? arr({e}) : row({e, lit(i)});
  dm::ExprPtr shared_inner = e;
  e = arr({e});
  e.reset();  // the inner chain is still held: nothing is released yet
  EXPECT_TRUE(shared_inner->is_row() || shared_inner->is_array());
  shared_inner.reset();
  // Reaching this line is the check: a release using one stack frame or more per layer could
  // exhaust the stack before it.
  SUCCEED();
}
