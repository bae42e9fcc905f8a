// Calendar arithmetic and printed forms of temporal values, including the
// extreme values a database can hand back.
#include "shared/temporal.h"

#include <gtest/gtest.h>

#include <climits>

#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {
namespace {

TEST(Temporal, CivilRoundTrip) {
  for (int64_t d : {-719162LL, -1LL, 0LL, 19724LL, 2932896LL, 2147483647LL}) {
    CivilDate c = civil_from_days(d);
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), d);
  }
  EXPECT_EQ(py_str_date(Date{19724}), "2024-01-02");
  EXPECT_EQ(py_repr(Value(Date{-719162})), "datetime.date(1, 1, 1)");
}

TEST(Temporal, PrintedForms) {
  EXPECT_EQ(py_str(Value(Timestamp{-1})), "1969-12-31 23:59:59.999999");
  EXPECT_EQ(py_repr(Value(Timestamp{1704164640000000})), "datetime.datetime(2024, 1, 2, 3, 4)");
  EXPECT_EQ(py_str(Value(Interval{0, -1, 5'000'000})), "-1 day, 0:00:05");
  EXPECT_EQ(py_repr(Value(Interval{0, 0, 0})), "datetime.timedelta(0)");
  EXPECT_EQ(py_str(Value(Time{3723000001})), "01:02:03.000001");
}

TEST(Temporal, ExtremeValuesDoNotOverflow) {
  // Checked under UBSan: these overflow 64-bit microsecond arithmetic.
  Interval huge{INT32_MAX, INT32_MAX, INT64_MAX};
  EXPECT_FALSE(py_str(Value(huge)).empty());
  EXPECT_FALSE(py_repr(Value(Interval{INT32_MIN, INT32_MIN, INT64_MIN})).empty());
  EXPECT_EQ(to_json(Value(Date{2147483647}), JsonStyle::Compact), "\"5881580-07-11T00:00:00.000Z\"");
  EXPECT_FALSE(to_json(Value(Timestamp{INT64_MIN})).empty());
}

}  // namespace
}  // namespace tarnwick::shared
