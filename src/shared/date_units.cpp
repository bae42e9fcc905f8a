/*
 * Brings a written time unit to its canonical name by upper-casing it and searching one constant
 * table. The result views a string literal of that table, so it stays valid for the whole run and
 * does not depend on the caller's text.
 */
#include "shared/date_units.h"

#include <array>
#include <cctype>
#include <string>

namespace tarnwick::shared {

namespace {

// `written` must be in upper case, since the lookup compares it with upper-cased input.
struct DateUnit {
  std::string_view written;
  std::string_view canonical;
};

// The size must follow the rows: too many do not compile, and too few leave empty entries at the
// end.
constexpr std::array<DateUnit, 37> kDateUnits = {{
    {"YEAR", "YEAR"},
    {"YEARS", "YEAR"},
    {"MONTH", "MONTH"},
    {"MONTHS", "MONTH"},
    {"DAY", "DAY"},
    {"DAYS", "DAY"},
    {"HOUR", "HOUR"},
    {"HOURS", "HOUR"},
    {"MINUTE", "MINUTE"},
    {"MINUTES", "MINUTE"},
    {"SECOND", "SECOND"},
    {"SECONDS", "SECOND"},
    {"MILLISECOND", "MILLISECOND"},
    {"MILLISECONDS", "MILLISECOND"},
    {"MICROSECOND", "MICROSECOND"},
    {"MICROSECONDS", "MICROSECOND"},
    {"NANOSECOND", "NANOSECOND"},
    {"NANOSECONDS", "NANOSECOND"},
    {"QUARTER", "QUARTER"},
    {"QUARTERS", "QUARTER"},
    {"WEEK", "WEEK"},
    {"WEEKS", "WEEK"},
    {"DAYOFWEEK", "DOW"},
    {"DAY_OF_WEEK", "DOW"},
    {"DOW", "DOW"},
    {"DAYOFYEAR", "DOY"},
    {"DAY_OF_YEAR", "DOY"},
    {"DOY", "DOY"},
    {"YEAROFWEEK", "YOW"},
    {"YEAR_OF_WEEK", "YOW"},
    {"YOW", "YOW"},
    {"TIMEZONE_HOUR", "TIMEZONE_HOUR"},
    {"TIMEZONE_HOURS", "TIMEZONE_HOUR"},
    {"TZH", "TIMEZONE_HOUR"},
    {"TIMEZONE_MINUTE", "TIMEZONE_MINUTE"},
    {"TIMEZONE_MINUTES", "TIMEZONE_MINUTE"},
    {"TZM", "TIMEZONE_MINUTE"},
}};

}  // namespace

std::optional<std::string_view> canonical_date_unit(std::string_view written) {
  // The longest written form, TIMEZONE_MINUTES, has 16 characters, so the bound turns away no unit
  // and spares copying long texts.
  if (written.empty() || written.size() > 32) return std::nullopt;
  std::string upper(written);
  // std::toupper is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only the whole text matches: "days" becomes "DAYS" and gives "DAY", but " day" with a leading
  // space gives nullopt.
  for (const DateUnit &u : kDateUnits)
    if (u.written == upper) return u.canonical;
  return std::nullopt;
}

}  // namespace tarnwick::shared
