// Position and formatting records of parsed values, and parameters given
// as node ids turned into expressions.
#include <gtest/gtest.h>

#include "components/translator/antlr/param_replacement.h"
#include "components/translator/antlr/positions.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;
using tarnwick::shared::py_repr;
using tarnwick::shared::ValueList;

// Checks the records of position and formatting drawn from a parsed value's map, and the step that
// turns parameters given as node ids into expressions. The records are compared in their printed
// form, which fixes the order of keys as well as their values. Each part also covers null, empty
// and wrongly typed input.
TEST(Positions, PositionInfo) {
  struct Case {
    ValueMap value;
    const char *info;
  };
  ValueMap span{{"start_line", 1}, {"start_column", 0}, {"stop_line", 1}, {"stop_column", 12}};
  // The start line decides: without one there is no record, even if stop values are given, while
  // other missing fields read as None. An empty parameter list leaves no entry. Parameters without
  // a start line become None instead of being dropped, so the third entry still belongs to the
  // third parameter.
  const Case cases[] = {
      {span, "{'meta': {'position_info': [1, 0, 1, 12]}}"},
      {{{"start_line", 1}, {"start_column", 0}, {"stop_line", 1}, {"stop_column", 12}, {"param_positions", Value::list()}},
       "{'meta': {'position_info': [1, 0, 1, 12]}}"},
      {{{"start_line", Value()}, {"stop_line", 2}, {"stop_column", 3}}, "{}"},
      {{{"start_line", 2}, {"start_column", 4}, {"stop_line", 2}}, "{'meta': {'position_info': [2, 4, 2, None]}}"},
      {{{"start_line", 1},
        {"param_positions", Value::list({Value(span), Value::map(), Value(), Value::map({{"start_line", Value()}}),
                                         Value(span)})}},
       "{'meta': {'position_info': [1, None, None, None], 'param_positions': "
       "[[1, 0, 1, 12], None, None, None, [1, 0, 1, 12]]}}"},
  };
  for (const Case &c : cases) EXPECT_EQ(py_repr(Value(get_position_info_for_feature(Value(c.value)))), c.info);
  // A parameter's position is stricter than the value's own: once it has a start line, a missing
  // field raises a key error.
  ValueMap incomplete{{"start_line", 1}, {"param_positions", Value::list({Value::map({{"start_line", 1}})})}};
  EXPECT_THROW(get_position_info_for_feature(Value(incomplete)), tarnwick::shared::KeyError);
  EXPECT_THROW(get_position_info_for_feature(Value("x")), tarnwick::shared::TypeError);
}

TEST(Positions, FormattingInfo) {
  // Only null is left out; 0 and false are kept. The result has its own key order, with
  // stylistic_form ahead of query_clause, and unknown keys such as "other" are ignored.
  ValueMap value{{"query_clause", 0},          {"stylistic_form", false}, {"chaining_operator", Value()},
                 {"stylistic_details", Value::map({{"quoted", true}})}, {"other", 1}};
  EXPECT_EQ(py_repr(Value(get_formatting_info_for_feature(Value(value)))),
            "{'stylistic_form': False, 'query_clause': 0, 'stylistic_details': {'quoted': True}}");
  EXPECT_EQ(py_repr(Value(get_formatting_info_for_feature(Value::map()))), "{}");
}

TEST(ParamReplacement, IdsBecomeTheirExpressions) {
  auto stored = tarnwick::datamodel::Expression::LiteralBigint(5);
  IdsToExprs ids{{"ID_A", stored}};
  // An id is replaced by the stored expression itself, not by an equal one.
  EXPECT_EQ(std::get<0>(replace_id_by_feature_in_params(Value("ID_A"), ids)), stored);
  EXPECT_TRUE(std::get<0>(replace_id_by_feature_in_params(Value(), ids))->is_empty());
  // An empty list gives a single empty expression, as null does, and not a list without items.
  EXPECT_TRUE(std::get<0>(replace_id_by_feature_in_params(Value::list(), ids))->is_empty());
  auto listed = std::get<1>(replace_id_by_feature_in_params(Value::list({"ID_A", "other"}), ids));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], stored);
  // A string that is no known id becomes an identifier of that name.
  EXPECT_EQ(listed[1]->get_value_identifier(), "other");

  // Only coded errors are turned into text here; another exception would leave the helper and fail
  // the test.
  auto message = [&](auto fn) {
    try {
      fn();
    } catch (const tarnwick::shared::CodedException &e) {
      return e.code() + ": " + e.message();
    }
    return std::string();
  };
  EXPECT_EQ(message([&] { replace_id_by_feature_in_params(Value(3), ids); }),
            "PARAM-MUST-BE-STR-OR-LIST-OR-NONE: param must be a str, a list of str, or None but not "
            "type(param)=<class 'int'> param=3.");
  // The scalar form refuses even the empty list that the general form accepts.
  EXPECT_EQ(message([&] { replace_id_by_feature_in_params_scalar(Value::list(), ids); }),
            "PARAM-MUST-BE-STR-OR-NONE: param must be a str or None but not type(param)=<class 'list'> param=[].");
  // Null is allowed as the whole parameter but not as an item of a list.
  EXPECT_THROW(replace_id_by_feature_in_params(Value::list({"a", Value()}), ids), tarnwick::shared::TypeError);
}
