// Function-name suggestions: the similarity score, the two passes of the
// choice, and the candidate list.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/feature_fixtures.h"
#include "components/registry/features.h"
#include "shared/utf8.h"

namespace reg = tarnwick::registry;
using namespace tw_test;
using Names = std::vector<std::string>;

TEST(Suggestions, ScoresMatchTheReferenceComputation) {
  // Each expected value is written as the reference computes it, step by step.
  struct Row {
    const char *attempted, *candidate;
    double expected, rounded;
  };
  const Row rows[] = {
      {"concat", "CONCAT", 1.0, 1.0},
      {"LENGHT", "LENGTH", (2.0 * 5 / 12) * 1.1, 0.9167},
      {"ARRAY_SUM", "ARRAY_MAX", (2.0 * 7 / 18) * 1.2, 0.9333},
      {"ABS", "ABSOLUTE_VALUE", ((2.0 * 3 / 17) * 0.7) * 1.1, 0.2718},
      {"ARRAY_SLICE", "SLICE", ((2.0 * 5 / 16) * 0.7) * 0.9, 0.3938},
      {"WINDOW_START", "WINDOW_END", 2.0 * 7 / 22, 0.6364},
      {"", "ABS", 0.0, 0.0},
      {"", "", 1.0, 1.0},
  };
  for (const auto &r : rows) {
    double s = reg::calculate_function_similarity_score(r.attempted, r.candidate);
    EXPECT_EQ(s, r.expected) << r.attempted << " / " << r.candidate;
    EXPECT_EQ(std::round(s * 10000) / 10000, r.rounded);
  }
}

TEST(Suggestions, RatioFollowsTheLongestBlockRuleAndThePopularityRule) {
  auto ratio = [](const std::string &a, const std::string &b) {
    return reg::sequence_matcher_ratio(tarnwick::shared::decode_utf8_code_points(a),
                                       tarnwick::shared::decode_utf8_code_points(b));
  };
  EXPECT_EQ(ratio("abcd", "bcda"), 2.0 * 3 / 8);
  EXPECT_EQ(ratio("été", "ete"), 2.0 * 1 / 6);  // counted in code points
  // b of 200 characters or more: a character that appears in b more than
  // len(b) / 100 + 1 times finds no block, but a block grows over it.
  std::string b(200, 'x');
  EXPECT_EQ(ratio("xx", b), 2.0 * 2 / 202);  // the block grows from the range start
  EXPECT_EQ(ratio("yxxy", "y" + b), 2.0 * 3 / 205);
}

TEST(Suggestions, MainPassBackupPassAndMismatches) {
  auto lf = local_set({});
  {
    // Two or more names reach 0.75: nothing from the backup band (LEN, 0.667).
    Declared d({"LEN", "LENGTH", "LENGTHS", "LENGTH_X"});
    EXPECT_EQ(reg::suggest_similar_function_names("LENGHT", *lf), (Names{"LENGTH", "LENGTHS", "LENGTH_X"}));
    EXPECT_EQ(reg::suggest_similar_function_names("LENGHT", *lf, 2), (Names{"LENGTH", "LENGTHS"}));
    EXPECT_EQ(reg::suggest_similar_function_names("LENGHT", *lf, 0), Names{});
  }
  {
    // One main name (ALICE 0.8): the backup band adds SILICA (0.727) but
    // not LIKE (0.667), refused for an attempted name containing SLICE;
    // SPLIT (0.6) is below the band.
    Declared d({"ALICE", "LIKE", "SILICA", "SPLIT"});
    EXPECT_EQ(reg::suggest_similar_function_names("SLICE", *lf), (Names{"ALICE", "SILICA"}));
    EXPECT_EQ(reg::suggest_similar_function_names("SLICE", *lf, 1), (Names{"ALICE"}));
  }
  {
    // The mismatch rules hold in the backup pass only: EPSLICE/REPLACE
    // (0.714, backup band) is refused, SLICONCAT/CONCAT (0.8, main pass) kept.
    Declared d({"REPLACE", "CONCAT"});
    EXPECT_EQ(reg::suggest_similar_function_names("EPSLICE", *lf), Names{});
    EXPECT_EQ(reg::suggest_similar_function_names("SLICONCAT", *lf), (Names{"CONCAT"}));
  }
  {
    // Ties keep code-point order.
    Declared d({"SLIDE", "ALICE"});
    EXPECT_EQ(reg::suggest_similar_function_names("SLICE", *lf), (Names{"ALICE", "SLIDE"}));
  }
}

TEST(Suggestions, CandidatesAndCallRecognition) {
  Declared d;
  d.add("alpha").add("Zeta", tarnwick::shared::FunctionCategoryEnum::MATH__ARITHMETIC, Names{"ZED"});
  auto lf = local_set({feature("my_udf", "UDF"), feature("my_macro", "MACRO"), feature("plain", "ADD"),
                       feature("c1", "POTENTIAL_MACRO_OR_UDF", {{"function", id("Concat")}}),
                       feature("c2", "POTENTIAL_MACRO_OR_UDF", {{"function", text("CONCAT")}}),
                       feature("c3", "POTENTIAL_MACRO_OR_UDF"),
                       feature("c4", "POTENTIAL_MACRO_OR_UDF", {{"function", id("CONCAT")}})});
  EXPECT_EQ(reg::get_all_available_function_names(*lf), (Names{"ZED", "Zeta", "alpha", "my_macro", "my_udf"}));

  // Case-sensitive; a missing or non-identifier "function" is passed over.
  auto [is_call, name] = reg::is_potential_function_call_error("CONCAT", *lf);
  EXPECT_TRUE(is_call);
  EXPECT_EQ(name, "CONCAT");
  EXPECT_EQ(reg::is_potential_function_call_error("CONCAT_X", *lf), (std::pair<bool, std::optional<std::string>>{false, std::nullopt}));
  EXPECT_EQ(reg::suggest_similar_types(),
            (Names{"BIGINT", "DOUBLE", "VARCHAR", "BOOLEAN", "TIMESTAMP", "DATE", "ARRAY(BIGINT)"}));
}
