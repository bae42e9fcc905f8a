// Constant values written as Corvex literal text.
#include <gtest/gtest.h>

#include "components/translator/rewrites/rewrite_eval_const.h"
#include "shared/exceptions.h"
#include "shared/temporal.h"

namespace rw = tarnwick::translator::rewrites;
namespace sh = tarnwick::shared;
using sh::Value;

namespace {

TEST(FormatConstValue, LiteralTexts) {
  const int64_t day = 86400LL * 1000000LL;
  const int32_t jan15 = static_cast<int32_t>(sh::days_from_civil(2024, 1, 15));
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(), "NULL"},
      {Value(true), "TRUE"},
      {Value(false), "FALSE"},
      {Value(int64_t{-42}), "-42"},
      {Value(sh::Decimal{"1.50"}), "1.50"},
      {Value(2.0), "2.0"},
      {Value(1e-05), "1e-05"},
      {Value(1e16), "1e+16"},
      {Value("O'Brien"), "'O''Brien'"},
      {Value(sh::Date{jan15}), "DATE '2024-01-15'"},
      {Value(sh::Timestamp{jan15 * day + 3723000001LL, false}), "TIMESTAMP '2024-01-15 01:02:03.000001'"},
      {Value(sh::Timestamp{jan15 * day, true}), "TIMESTAMP '2024-01-15 00:00:00+00:00'"},
      {Value(sh::Interval{0, 0, -1500000}), "INTERVAL '-1' SECOND"},
      {Value(sh::Interval{1, 1, 0}), "INTERVAL '2678400' SECOND"},
      {Value(sh::ValueList{Value(sh::ValueList{Value(int64_t{1}), Value(int64_t{2})}), Value(sh::ValueList{Value(int64_t{3})})}),
       "ARRAY[ARRAY[1, 2], ARRAY[3]]"},
      {Value(sh::ValueList{}), "ARRAY[]"},
  };
  for (const auto &[value, text] : cases) EXPECT_EQ(rw::format_const_value_for_corvex(value), text);
}

TEST(FormatConstValue, DeepListsEndInAnErrorNotACrash) {
  Value v(sh::ValueList{});
  for (int k = 0; k < 1000; ++k) v = Value(sh::ValueList{v});
  EXPECT_THROW(rw::format_const_value_for_corvex(v), sh::ApplicationException);
}

}  // namespace
