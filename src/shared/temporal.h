// Calendar arithmetic and printed forms of the temporal host values, as the
// Python host prints datetime.date / datetime.time / datetime.datetime /
// datetime.timedelta values.
#pragma once

#include <cstdint>
#include <string>

#include "shared/value.h"

namespace tarnwick::shared {

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

CivilDate civil_from_days(int64_t days_since_epoch);
int64_t days_from_civil(int64_t year, int month, int day);

// str() forms: "2024-01-02", "03:04:05.000123", "2024-01-02 03:04:05",
// "1 day, 2:03:04" (months are counted as 30 days when printing an interval).
std::string py_str_date(Date d);
std::string py_str_time(Time t);
std::string py_str_timestamp(Timestamp t);
std::string py_str_interval(Interval i);
// repr() forms: "datetime.date(2024, 1, 2)", "datetime.datetime(2024, 1, 2, 3, 4)", ...
std::string py_repr_date(Date d);
std::string py_repr_time(Time t);
std::string py_repr_timestamp(Timestamp t);
std::string py_repr_interval(Interval i);

// "%Y-%m-%dT%H:%M:%S.%f" cut to milliseconds, then "Z"; a date gives midnight.
// The clock time is written as is, without time-zone conversion.
std::string json_datetime(int64_t micros_since_epoch);
std::string json_datetime(int64_t days_since_epoch, int64_t micros_of_day);

}  // namespace tarnwick::shared
