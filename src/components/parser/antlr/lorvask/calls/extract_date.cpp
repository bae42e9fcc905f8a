// EXTRACT(unit FROM e): the unit brought to its canonical name and carried
// as a string token, so every EXTRACT of one unit shares that token.
#include <array>
#include <cctype>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"

namespace tarnwick::parser::calls {

namespace {

struct DateUnit {
  std::string_view written;
  std::string_view canonical;
};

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

std::optional<std::string_view> canonical_unit(std::string_view written) {
  if (written.empty()) return std::nullopt;
  for (const DateUnit &u : kDateUnits)
    if (u.written == written) return u.canonical;
  return std::nullopt;
}

void exitExtractDateFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  if (!n.hasattr("unit")) raise_user_exception(ctx, call_codes::kDateUnitIsMissing, "Date unit is missing!");
  std::string unit = text_of(l, n.label("unit"));
  for (char &c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto canonical = canonical_unit(unit);
  if (!canonical)
    raise_user_exception(ctx, call_codes::kDateUnitNotRecognized, "Date unit " + unit + " is not recognized!");
  const Value base = ref(l, n.label("base"));
  const Value unit_token = token(l, Value(std::string(*canonical)), "CustomStringLiteral");
  // Written like a call but neither an operator nor a function: no form.
  l._register_feature(ctx, "EXTRACT_FROM_DATE", Value::list({base, unit_token}));
}

}  // namespace

void register_extract_date_handlers(HandlerTable &table) {
  table.on_exit("ExtractDateFunction", guarded<exitExtractDateFunction>);
}

}  // namespace tarnwick::parser::calls
