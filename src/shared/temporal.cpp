// Calendar arithmetic (proleptic Gregorian, days since 1970-01-01) and the
// Python printed forms of temporal values.
#include "shared/temporal.h"

#include <cstdio>

namespace tarnwick::shared {

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000LL;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Clock {
  int hour, minute, second, micro;
};

Clock clock_of(int64_t micros_of_day) {
  Clock c;
  c.micro = static_cast<int>(micros_of_day % 1'000'000);
  int64_t secs = micros_of_day / 1'000'000;
  c.second = static_cast<int>(secs % 60);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.hour = static_cast<int>(secs / 3600);
  return c;
}

std::string clock_str(const Clock &c) {
  char buf[32];
  if (c.micro)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06d", c.hour, c.minute, c.second, c.micro);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
  return buf;
}

// Python's repr drops trailing zero fields of a time: (h, m), (h, m, s), (h, m, s, us).
std::string clock_repr_args(const Clock &c) {
  std::string out = std::to_string(c.hour) + ", " + std::to_string(c.minute);
  if (c.second || c.micro) out += ", " + std::to_string(c.second);
  if (c.micro) out += ", " + std::to_string(c.micro);
  return out;
}

// An interval as whole days and microseconds of the day (0 <= of_day < one
// day); months count as 30 days. 128-bit arithmetic: intervals read from a
// database can exceed what 64 bits of microseconds hold.
void split_interval(const Interval &i, int64_t &days, int64_t &of_day) {
  __int128 total = (static_cast<__int128>(i.months) * 30 + i.days) * kMicrosPerDay + i.micros;
  __int128 d = total / kMicrosPerDay;
  if (total % kMicrosPerDay < 0) --d;
  days = static_cast<int64_t>(d);
  of_day = static_cast<int64_t>(total - d * kMicrosPerDay);
}

void split_timestamp(int64_t micros, int64_t &days, int64_t &of_day) {
  days = micros / kMicrosPerDay;  // remainder first: days * one day can overflow
  of_day = micros % kMicrosPerDay;
  if (of_day < 0) {
    of_day += kMicrosPerDay;
    --days;
  }
}

}  // namespace

// Howard Hinnant's civil-from-days algorithm.
CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string py_str_date(Date d) {
  CivilDate c = civil_from_days(d.days);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
  return buf;
}

std::string py_str_time(Time t) { return clock_str(clock_of(t.micros)); }

std::string py_str_timestamp(Timestamp t) {
  int64_t days, of_day;
  split_timestamp(t.micros, days, of_day);
  std::string out = py_str_date(Date{static_cast<int32_t>(days)}) + " " + clock_str(clock_of(of_day));
  if (t.with_time_zone) out += "+00:00";
  return out;
}

std::string py_str_interval(Interval i) {
  int64_t days, of_day;
  split_interval(i, days, of_day);
  std::string out;
  if (days) out = std::to_string(days) + (days == 1 || days == -1 ? " day, " : " days, ");
  Clock c = clock_of(of_day);
  char buf[32];
  if (c.micro)
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%06d", c.hour, c.minute, c.second, c.micro);
  else
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", c.hour, c.minute, c.second);
  return out + buf;
}

std::string py_repr_date(Date d) {
  CivilDate c = civil_from_days(d.days);
  return "datetime.date(" + std::to_string(c.year) + ", " + std::to_string(c.month) + ", " +
         std::to_string(c.day) + ")";
}

std::string py_repr_time(Time t) { return "datetime.time(" + clock_repr_args(clock_of(t.micros)) + ")"; }

std::string py_repr_timestamp(Timestamp t) {
  int64_t days, of_day;
  split_timestamp(t.micros, days, of_day);
  CivilDate c = civil_from_days(days);
  std::string out = "datetime.datetime(" + std::to_string(c.year) + ", " + std::to_string(c.month) + ", " +
                    std::to_string(c.day) + ", " + clock_repr_args(clock_of(of_day));
  if (t.with_time_zone) out += ", tzinfo=datetime.timezone.utc";
  return out + ")";
}

std::string py_repr_interval(Interval i) {
  int64_t days, rest;
  split_interval(i, days, rest);
  int64_t seconds = rest / 1'000'000, micros = rest % 1'000'000;
  std::string args;
  auto add = [&](const char *name, int64_t v) {
    if (!v) return;
    if (!args.empty()) args += ", ";
    args += std::string(name) + "=" + std::to_string(v);
  };
  add("days", days);
  add("seconds", seconds);
  add("microseconds", micros);
  return "datetime.timedelta(" + (args.empty() ? std::string("0") : args) + ")";
}

std::string json_datetime(int64_t micros) {
  int64_t days, of_day;
  split_timestamp(micros, days, of_day);
  return json_datetime(days, of_day);
}

std::string json_datetime(int64_t days, int64_t of_day) {
  CivilDate c = civil_from_days(days);
  Clock k = clock_of(of_day);
  char buf[64];
  // The year is not zero-padded, as the host's strftime writes it.
  std::snprintf(buf, sizeof buf, "%lld-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<long long>(c.year), c.month,
                c.day, k.hour, k.minute, k.second, k.micro / 1000);
  return buf;
}

}  // namespace tarnwick::shared
