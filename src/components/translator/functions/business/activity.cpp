// The growth-accounting family: an entity's daily activity of the last 56
// days kept in one BIGINT (bit k: active k days before the reference date,
// k from 0 to 55; bit 56: active earlier than that), with its encoder,
// decoder, daily update, window tests and counts, cohort status, recency
// and binary text. The window width is the template global
// ACTIVITY_BITS_MAX_DAYS; SQL is written for DuckDB and Trino.
//
// Both encoders agree on the stored value: a date 0 to 55 days back sets
// its own bit once however often it is listed, and activity 56 or more
// days back (or `active_before`) sets the flag.
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::LanguageEnum;

namespace {

// The flag sits one bit above the 56 day bits, so the largest stored value is 2^57 - 1 and the
// sign bit of a BIGINT stays clear. Changing the width moves the flag, so values already stored
// would be read wrongly.
inline constexpr int64_t kActivityBitsMaxDays = 56;
const char *const kNotImplemented = "[*** NOT IMPLEMENTED YET ***]";

// This macro must stand before the status macros that call it. An empty length_days_previous takes
// the length of the current period, so a current length of 7 compares days 0 to 6 with days 7 to
// 13.
const char *const kActivityStatusStr1 =
    "\n"
    "    {% macro length_days_previous() %}\n"
    "        {% if ne(p('length_days_previous')) %}{{ jexpr(p('length_days_previous')) }}{% else %}{{ jexpr(p('length_days_current')) }}{% endif %}\n"
    "    {% endmacro %}\n";
// The three period macros must be defined ahead of this text. With both periods 7 days long, bits
// 1 gives 'new', 1 + 2^7 = 129 gives 'retained', 1 + 2^56 gives 'resurrected', 2^7 = 128 gives
// 'churned' and 0 gives 'stale'. The ELSE branches also take any NULL test, so NULL bits end in
// 'stale'.
const char *const kActivityStatusStr2 =
    "\n"
    "    CASE\n"
    "    WHEN {{ current_period() }} AND NOT {{ previous_period() }} AND NOT {{ before_period() }} THEN 'new'\n"
    "    ELSE\n"
    "        CASE\n"
    "        WHEN {{ current_period() }} THEN\n"
    "            CASE\n"
    "            WHEN {{ previous_period() }} THEN 'retained'\n"
    "            ELSE 'resurrected'\n"
    "            END\n"
    "        ELSE\n"
    "            CASE\n"
    "            WHEN {{ previous_period() }} THEN 'churned'\n"
    "            ELSE 'stale'\n"
    "            END\n"
    "        END\n"
    "    END\n";
// This goes in front of the IS_ACTIVE and COUNT_ACTIVE texts, which call offset_days() as their
// shift count; an empty argument becomes 0, which starts the window at the reference date.
const char *const kCountIsActiveStr =
    "\n"
    "    {% macro offset_days() %}\n"
    "        {% if ne(p('offset_days')) %}{{ jexpr(p('offset_days')) }}{% else %}0{% endif %}\n"
    "    {% endmacro %}\n";
// The flag needs only the earliest date, since a date 56 or more days back exists exactly when the
// minimum is one. Dates 0, 1, 1 and 3 days back give 1 + 2 + 8 = 11: DISTINCT keeps the repeated
// day from being added twice, which would carry into the next bit. The BETWEEN drops future dates
// and those beyond day 55. COALESCE matters when no date is left, as the sum is then NULL and
// would make the whole value NULL.
const char *const kToBitsDuckdb =
    "(\n"
    "        (CASE WHEN DATEDIFF('day', {{ jexpr(p('date_ref')) }}, list_min({{ jexpr(p('activity')) }})) <= -{{ ACTIVITY_BITS_MAX_DAYS }}{% if ne(p('active_before')) %} or {{ jexpr(p('active_before')) }}{% endif %} THEN 1::BIGINT ELSE 0::BIGINT END << {{ ACTIVITY_BITS_MAX_DAYS }})  |\n"
    "        COALESCE((\n"
    "            SELECT SUM(DISTINCT POWER(2, DATEDIFF('day', date, {{ jexpr(p('date_ref')) }}))::BIGINT)\n"
    "            FROM UNNEST({{ jexpr(p('activity')) }}) AS t(date)\n"
    "            WHERE date between {{ jexpr(p('date_ref')) }} - INTERVAL {{ ACTIVITY_BITS_MAX_DAYS - 1 }} DAY and {{ jexpr(p('date_ref')) }}\n"
    "        ), 0)\n"
    "        )::BIGINT";
// The day bits are gathered with OR, so a repeated date changes nothing: dates 0, 1, 1 and 3 days
// back leave acc at 1, 3, 3 and 11. FILTER runs first because a future date would ask for a shift
// by a negative count; it drops NULL dates as well. The mask 2^56 - 1 then cuts what lies above
// the window, so a date 60 days back, which sets bit 60, leaves no trace in the day bits.
const char *const kToBitsTrino =
    "\n"
    "        CAST(BITWISE_OR(\n"
    "        bitwise_left_shift(CASE WHEN date_diff('day', {{ jexpr(p('date_ref')) }}, ARRAY_MIN({{ jexpr(p('activity')) }})) <= -{{ ACTIVITY_BITS_MAX_DAYS }}{% if ne(p('active_before')) %} or {{ jexpr(p('active_before')) }}{% endif %} THEN 1 ELSE 0 END, {{ ACTIVITY_BITS_MAX_DAYS }}),\n"
    "        BITWISE_AND(\n"
    "            REDUCE(\n"
    "                FILTER({{ jexpr(p('activity')) }}, d -> d <= {{ jexpr(p('date_ref')) }}),\n"
    "                CAST(0 AS BIGINT),\n"
    "                (acc, date) -> BITWISE_OR(\n"
    "                    acc,\n"
    "                    BITWISE_LEFT_SHIFT(\n"
    "                        CAST(1 AS BIGINT),\n"
    "                        CAST(-date_diff('day', {{ jexpr(p('date_ref')) }}, date) AS INTEGER)\n"
    "                    )\n"
    "                ),\n"
    "                acc -> acc\n"
    "            ),\n"
    "            CAST(POWER(2, {{ ACTIVITY_BITS_MAX_DAYS }}) AS BIGINT) - 1\n"
    "        )\n"
    "        ) AS BIGINT)\n"
    "        ";
// The series only bounds the positions to try; the WHERE decides which are set. For bits 11, LOG2
// is about 3.46 and is cast to 3, so positions 0 to 4 are tried and 0, 1 and 3 are kept. The case
// for 0 avoids taking the logarithm of zero. The LEAST stops at position 55, since the flag in bit
// 56 stands for no particular day and cannot become a date.
const char *const kFromBitsDuckdb =
    "\n"
    "        (\n"
    "            SELECT ARRAY_AGG({{ jexpr(p('date_ref')) }} - (position || ' days')::INTERVAL)::DATE[] AS activity_date\n"
    "            FROM (SELECT UNNEST(GENERATE_SERIES(0, LEAST({{ ACTIVITY_BITS_MAX_DAYS }}-1, CASE WHEN {{ jexpr(p('activity_bits')) }}=0 THEN 1 ELSE 1+LOG2({{ jexpr(p('activity_bits')) }})::BIGINT END))) as position)\n"
    "            WHERE ({{ jexpr(p('activity_bits')) }} & (1::BIGINT << position)) != 0\n"
    "        )\n"
    "        ";
// The binary text has its highest bit first, so it is reversed to put bit p at character p + 1,
// SUBSTR counting from 1. Bits 11 read '1011', reversed '1101', and p = 0, 1 and 3 give dates
// while p = 2 gives a NULL that the outer FILTER removes. Bits 0 read '0', so one position is
// tried and the array comes back empty. The LEAST keeps the flag out of the dates.
const char *const kFromBitsTrino =
    "\n"
    "        FILTER(\n"
    "            TRANSFORM(\n"
    "                SEQUENCE(0, LEAST({{ ACTIVITY_BITS_MAX_DAYS }}-1, LENGTH(to_base({{ jexpr(p('activity_bits')) }}, 2)) - 1)),\n"
    "                p -> CASE\n"
    "                    WHEN SUBSTR(REVERSE(to_base({{ jexpr(p('activity_bits')) }}, 2)), p + 1, 1) = '1'\n"
    "                    THEN DATE_ADD('day', -p, {{ jexpr(p('date_ref')) }})\n"
    "                    ELSE NULL\n"
    "                END\n"
    "            ),\n"
    "            d -> d IS NOT NULL\n"
    "        )\n"
    "        ";
// No padding is asked for, so the text starts at the highest set bit and its length varies: 11
// gives '1011', and a value with the flag set gives 57 characters. Texts of different entities
// line up only from the right.
const char *const kBinaryRepresentation =
    "\n"
    "        to_base({{ jexpr(p('activity_bits')) }}, 2)\n"
    "        ";
// One call ages the value by exactly one day, so it has to run once for each day, inactive days
// included. Bits 11 with an active day become 22 | 1 = 23. The shift by 55 sees both the oldest
// day, which is about to leave the window, and a flag already set: 2^55 with an inactive day
// becomes 2^56. The mask removes whatever the shift pushed into bit 56, leaving the CASE as the
// one source of the flag. A NULL is_active counts as inactive, while NULL bits stay NULL.
const char *const kUpdateDuckdb =
    "\n"
    "        (\n"
    "            (CASE WHEN ({{ jexpr(p('activity_bits')) }} >> {{ ACTIVITY_BITS_MAX_DAYS }}-1) > 0 THEN 1::BIGINT ELSE 0::BIGINT END << {{ ACTIVITY_BITS_MAX_DAYS }}) |\n"
    "            (\n"
    "                (({{ jexpr(p('activity_bits')) }} << 1) | CASE WHEN {{ jexpr(p('is_active')) }} THEN 1::BIGINT ELSE 0::BIGINT END) &\n"
    "                CAST(POWER(2, {{ ACTIVITY_BITS_MAX_DAYS }}) AS BIGINT) - 1\n"
    "            )\n"
    "        )\n"
    "        ";
// Trino has no bit operators, so the steps are nested function calls. The inner part shifts the
// days by one, puts today into bit 0 and masks the result to 56 bits: 11 with an inactive day
// gives 22, with an active one 23.
const char *const kUpdateTrino =
    "\n"
    "        BITWISE_OR(\n"
    "            bitwise_left_shift(CASE WHEN BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, {{ ACTIVITY_BITS_MAX_DAYS }}-1) > 0 THEN 1 ELSE 0 END, {{ ACTIVITY_BITS_MAX_DAYS }}),\n"
    "            bitwise_and(\n"
    "                bitwise_or(BITWISE_LEFT_SHIFT({{ jexpr(p('activity_bits')) }}, 1), CASE WHEN {{ jexpr(p('is_active')) }} THEN 1 ELSE 0 END),\n"
    "                CAST(POWER(2, {{ ACTIVITY_BITS_MAX_DAYS }}) AS BIGINT) - 1\n"
    "            )\n"
    "        )\n"
    "        ";
// The right shift drops the days before the offset and the mask keeps length_days bits, so the
// window covers days offset_days to offset_days + length_days - 1. Bits 11 with length 2 and
// offset 1 give 5 & 3 = 1, which is true; length 1 and offset 2 give 2 & 1 = 0, which is false.
// The window has to end by day 55 if the flag in bit 56 is to stay out of the answer.
const char *const kIsActiveDuckdb =
    "\n"
    "        (({{ jexpr(p('activity_bits')) }} >> {{ offset_days() }}) & CAST(POWER(2, {{ jexpr(p('length_days')) }}) AS BIGINT) - 1) > 0\n"
    "        ";
const char *const kIsActiveTrino =
    "\n"
    "        BITWISE_AND(BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, {{ offset_days() }}), CAST(POWER(2, {{ jexpr(p('length_days')) }}) AS BIGINT) - 1) > 0\n"
    "        ";
// The same window as IS_ACTIVE, with its set bits counted instead of compared with 0. Bits 11 with
// length 3 and no offset give 11 & 7 = 3, two active days. Keep the two masks alike, so that a
// count above 0 goes with IS_ACTIVE being true.
const char *const kCountActiveDuckdb =
    "\n"
    "        BIT_COUNT(({{ jexpr(p('activity_bits')) }} >> {{ offset_days() }}) & CAST(POWER(2, {{ jexpr(p('length_days')) }}) AS BIGINT) - 1)\n"
    "        ";
// Trino's BIT_COUNT takes the width of the number as a second argument; 64 matches BIGINT.
const char *const kCountActiveTrino =
    "\n"
    "        BIT_COUNT(BITWISE_AND(BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, {{ offset_days() }}), CAST(POWER(2, {{ jexpr(p('length_days')) }}) AS BIGINT) - 1), 64)\n"
    "        ";
// The previous period starts at the shift where the current one ends, so the two never share a
// day: with lengths 7 and 14 they cover days 0 to 6 and 7 to 20. before_period() shifts the whole
// day window away and tests what is left. The names and the true or false results must match those
// of the Trino macros, as one CASE text serves both.
const char *const kStatusMacrosDuckdb =
    "\n"
    "            {% macro current_period() %}\n"
    "                (({{ jexpr(p('activity_bits')) }} >> 0) & CAST(POWER(2, {{ jexpr(p('length_days_current')) }}) AS BIGINT) - 1) > 0\n"
    "            {% endmacro %}\n"
    "            {% macro previous_period() %}\n"
    "                (({{ jexpr(p('activity_bits')) }} >> {{ jexpr(p('length_days_current')) }}) & CAST(POWER(2, {{ length_days_previous() }}) AS BIGINT) - 1) > 0\n"
    "            {% endmacro %}\n"
    "            {% macro before_period() %}\n"
    "                ({{ jexpr(p('activity_bits')) }} >> {{ ACTIVITY_BITS_MAX_DAYS }}) > 0\n"
    "            {% endmacro %}\n"
    "        ";
// The same three tests written with Trino's bit functions. Here too length_days_previous() must
// already be defined when previous_period() is expanded.
const char *const kStatusMacrosTrino =
    "\n"
    "            {% macro current_period() %}\n"
    "                BITWISE_AND(BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, 0), CAST(POWER(2, {{ jexpr(p('length_days_current')) }}) AS BIGINT) - 1) > 0\n"
    "            {% endmacro %}\n"
    "            {% macro previous_period() %}\n"
    "                BITWISE_AND(BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, {{ jexpr(p('length_days_current')) }}), CAST(POWER(2, {{ length_days_previous() }}) AS BIGINT) - 1) > 0\n"
    "            {% endmacro %}\n"
    "            {% macro before_period() %}\n"
    "                BITWISE_RIGHT_SHIFT({{ jexpr(p('activity_bits')) }}, {{ ACTIVITY_BITS_MAX_DAYS }}) > 0\n"
    "            {% endmacro %}\n"
    "        ";
// x & -x keeps only the lowest set bit, which is the latest active day, and log2 turns that power
// of two into its position: 12 (binary 1100) gives 4 and then 2 days. The CASE is needed because 0
// has no set bit and no logarithm. When only the flag is set the result is 56, to be read as 56
// days or more.
const char *const kRecencyDuckdb =
    "\n"
    "        CASE WHEN {{ jexpr(p('activity_bits')) }}=0 THEN NULL ELSE log2({{ jexpr(p('activity_bits')) }} & -({{ jexpr(p('activity_bits')) }}))::BIGINT END\n"
    "        ";
// The same lowest-bit step as in DuckDB. The brackets behind the minus sign make it apply to the
// whole argument when that is a compound expression.
const char *const kRecencyTrino =
    "\n"
    "        CASE WHEN {{ jexpr(p('activity_bits')) }}=0 THEN NULL ELSE CAST(log2(BITWISE_AND({{ jexpr(p('activity_bits')) }}, -({{ jexpr(p('activity_bits')) }}))) AS BIGINT) END\n"
    "        ";

// What differs between the functions of the family; register_activity supplies the rest. `slots`
// holds one list of accepted types for each name in `positions`, in the same order, followed by
// one more for the result, so it must be one longer than `positions`. An EMPTY in a list lets that
// argument be left out.
struct ActivityFunction {
  const char *name;
  std::vector<std::string> positions;
  std::vector<std::vector<DataTypeEnum>> slots;
  std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates;
  int64_t display_order;
  const char *description;
  std::vector<dm::DocParam> params;
  dm::DocReturn returns;
  const char *notes;
};

// The description is taken by value so that its parts can be moved into the registration. All
// arguments get the same evaluation mode and the functions share one category.
void register_activity(ActivityFunction f) {
  // The count has to be read first: `positions` is moved from before the evaluation modes are
  // built, and its size could no longer be relied on there.
  const size_t n = f.positions.size();
  dm::register_function({
      .name = f.name,
      .category = shared::FunctionCategoryEnum::BUSINESS__GROWTH_ACCOUNTING,
      .templates = std::move(f.templates),
      .positions = std::move(f.positions),
      .evaluation_mode = std::vector<shared::EvaluationModeEnum>(n, shared::EvaluationModeEnum::DYNAMIC_FULL),
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = dm::generate_signatures(f.slots),
      .doc = doc(f.description, f.display_order, std::move(f.params), std::move(f.returns), f.notes),
  });
}

// The two dialect texts, with the generic placeholder for the others.
std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> dialects(const std::string &duckdb, const std::string &trino) {
  // A function that goes through here has real texts for DuckDB and Trino alone. One whose text
  // suits every dialect, such as BINARY_REPRESENTATION, lists its SQL entry directly instead.
  return {{LanguageEnum::SQL, text(kNotImplemented)}, {LanguageEnum::DUCKDB, text(duckdb)}, {LanguageEnum::TRINO, text(trino)}};
}

dm::DocParam bits_param(const char *description = "Bit-packed activity representation") {
  return {"activity_bits", "BIGINT", description};
}

// This marks the argument as optional in the documentation only. The signature gets that from the
// EMPTY in the matching slot, so the two have to be changed together.
dm::DocParam optional_param(const char *name, const char *type, const char *description) {
  return {.name = name, .type = type, .description = description, .optional = true};
}

}  // namespace

void register_activity_functions() {
  using D = DataTypeEnum;
  // The templates take the width from this global when they are rendered, so it must be set before
  // any of them is used. Passing the C++ constant keeps a single place for the number.
  shared::add_template_global("ACTIVITY_BITS_MAX_DAYS", shared::Value(kActivityBitsMaxDays));

  // The order of `positions` is the order of the arguments in a call, and the templates fetch them
  // by these same names through p(...), so a renamed position needs the same change in both
  // dialect texts.
  register_activity({"TO_ACTIVITY_BITS",
                     {"activity", "date_ref", "active_before"},
                     {{D::ARRAYDATE}, {D::DATE}, {D::EMPTY, D::BOOLEAN}, {D::BIGINT}},
                     dialects(kToBitsDuckdb, kToBitsTrino),
                     100,
                     "Returns the activity bits for the given array of activity dates and date reference.",
                     {{"activity", "ARRAY<DATE>", "Array of dates when user was active"},
                      {"date_ref", "DATE", "Reference date to encode activity relative to"},
                      optional_param("active_before", "BOOLEAN", "Optional flag if user was active before tracking period")},
                     {"BIGINT", "Bit-packed representation of activity over last 56 days"},
                     "- Encodes up to 56 days of activity into a single 64-bit integer\n"
                     "- Each bit represents one day (1 = active, 0 = inactive)\n"
                     "- Bit 0 (LSB) = reference date, Bit 1 = day before, etc.\n"
                     "- Bit 56 (MSB) = flag for activity before 56-day window\n"
                     "- Efficient storage for user activity tracking\n"
                     "- Use with IS_ACTIVE, COUNT_ACTIVE, ACTIVITY_STATUS functions\n"
                     "- Inverse of FROM_ACTIVITY_BITS\n"});
  // The result holds the days of the window only. Activity recorded just by the flag in bit 56
  // does not come back, so encoding the returned dates again can give a smaller value than the one
  // decoded.
  register_activity({"FROM_ACTIVITY_BITS",
                     {"activity_bits", "date_ref"},
                     {{D::BIGINT}, {D::DATE}, {D::ARRAYDATE}},
                     dialects(kFromBitsDuckdb, kFromBitsTrino),
                     200,
                     "Returns the activity dates for the given activity bits and date reference.",
                     {bits_param(), {"date_ref", "DATE", "Reference date to decode activity relative to"}},
                     {"ARRAY<DATE>", "Array of dates when user was active"},
                     "- Decodes bit-packed activity back to array of dates\n"
                     "- Inverse of TO_ACTIVITY_BITS\n"
                     "- Each set bit becomes a date in the result array\n"
                     "- Bit 0 (LSB) maps to reference date\n"
                     "- Bit 1 maps to day before reference date, etc.\n"
                     "- Up to 56 days of history\n"
                     "- Useful for debugging or exporting activity data"});
  register_activity({"UPDATE_ACTIVITY_BIT",
                     {"activity_bits", "is_active"},
                     {{D::BIGINT}, {D::BOOLEAN}, {D::BIGINT}},
                     dialects(kUpdateDuckdb, kUpdateTrino),
                     300,
                     "Returns the activity bits for the given activity bits and whether the current day is active.",
                     {bits_param("Current bit-packed activity representation"),
                      {"is_active", "BOOLEAN", "Whether user was active today"}},
                     {"BIGINT", "Updated activity bits with today's activity"},
                     "- Updates activity bits for current day (shifts left and adds new bit)\n"
                     "- Shifts all bits left by 1 position (aging the data)\n"
                     "- Sets bit 0 based on is_active parameter\n"
                     "- Preserves the \"active before\" flag in bit 56\n"
                     "- Used for incremental daily activity tracking\n"
                     "- Maintains sliding 56-day window\n"
                     "- Efficiently updates without reconstructing from dates"});
  // The three parts must be joined in this order: the default for the previous length, the
  // dialect's period macros that call it, then the CASE that calls those. Only the middle part
  // differs between DuckDB and Trino.
  register_activity({"ACTIVITY_STATUS",
                     {"activity_bits", "length_days_current", "length_days_previous"},
                     {{D::BIGINT}, {D::BIGINT}, {D::EMPTY, D::BIGINT}, {D::VARCHAR}},
                     dialects(std::string(kActivityStatusStr1) + kStatusMacrosDuckdb + kActivityStatusStr2,
                              std::string(kActivityStatusStr1) + kStatusMacrosTrino + kActivityStatusStr2),
                     500,
                     "Returns the activity status between two time periods for the given activity bits",
                     {bits_param(), {"length_days_current", "BIGINT", "Length of current period in days"},
                      optional_param("length_days_previous", "BIGINT", "Optional length of previous period (defaults to current)")},
                     {"VARCHAR", "Activity status: 'new', 'retained', 'resurrected', 'churned', or 'stale'"},
                     "- Classifies users into cohorts based on activity patterns\n"
                     "- 'new': active in current period, not in previous or before\n"
                     "- 'retained': active in both current and previous periods\n"
                     "- 'resurrected': active in current, not in previous, but was before\n"
                     "- 'churned': not active in current, but was in previous\n"
                     "- 'stale': not active in current or previous periods\n"
                     "- Essential for cohort analysis and retention metrics\n"
                     "- Commonly used with 7, 28, or 90-day periods"});
  // IS_ACTIVE and COUNT_ACTIVE take the same arguments and share these descriptions; each
  // registration receives its own copy, as the vector is const and is not moved.
  const std::vector<dm::DocParam> window_params = {
      bits_param(), {"length_days", "BIGINT", "Length of time period to count"},
      optional_param("offset_days", "BIGINT", "Optional offset from reference date (default 0)")};
  // The shared offset_days() macro is put in front of each dialect's text, since the text alone
  // would call a macro that is not defined.
  register_activity({"IS_ACTIVE",
                     {"activity_bits", "length_days", "offset_days"},
                     {{D::BIGINT}, {D::BIGINT}, {D::EMPTY, D::BIGINT}, {D::BOOLEAN}},
                     dialects(std::string(kCountIsActiveStr) + kIsActiveDuckdb, std::string(kCountIsActiveStr) + kIsActiveTrino),
                     400,
                     "Returns whether the given activity bits is active for the given time period",
                     window_params,
                     {"BOOLEAN", "Returns TRUE if any bit is set in the specified range"},
                     "- Checks if user had any activity in specified time window\n"
                     "- offset_days=0 checks most recent period\n"
                     "- offset_days=7 checks week starting 7 days ago\n"
                     "- Returns TRUE if any bit is set in the specified range\n"
                     "- Fast bitwise operation (no date conversions)\n"
                     "- Common for defining \"active user\" metrics\n"
                     "- Use COUNT_ACTIVE to count specific days instead of boolean"});
  register_activity({"COUNT_ACTIVE",
                     {"activity_bits", "length_days", "offset_days"},
                     {{D::BIGINT}, {D::BIGINT}, {D::EMPTY, D::BIGINT}, {D::BIGINT}},
                     dialects(std::string(kCountIsActiveStr) + kCountActiveDuckdb,
                              std::string(kCountIsActiveStr) + kCountActiveTrino),
                     600,
                     "Returns the number of active days for the given activity bits and time period",
                     window_params,
                     {"BIGINT", "Number of active days in the specified period"},
                     "- Counts number of days user was active in time window\n"
                     "- Uses efficient BIT_COUNT operation\n"
                     "- offset_days=0 counts most recent period\n"
                     "- Returns integer from 0 to length_days\n"
                     "- More granular than IS_ACTIVE (which returns boolean)\n"
                     "- Useful for engagement metrics, frequency analysis\n"
                     "- Common for calculating days active per week/month"});
  register_activity({"RECENCY",
                     {"activity_bits"},
                     {{D::BIGINT}, {D::BIGINT}},
                     dialects(kRecencyDuckdb, kRecencyTrino),
                     700,
                     "Returns the number of days since the last active day for the given activity bits",
                     {bits_param()},
                     {"BIGINT", "Number of days since last activity (0 = today, 1 = yesterday, etc.), NULL if never active"},
                     "- Finds most recent active day using bit operations\n"
                     "- Returns 0 if active today, 1 if yesterday, etc.\n"
                     "- Returns NULL if activity_bits = 0 (never active)\n"
                     "- Uses efficient bit isolation technique (x & -x)\n"
                     "- Fast operation - no iteration required\n"
                     "- Essential for recency analysis and churn prediction\n"
                     "- Complements frequency metrics from COUNT_ACTIVE"});
  // In the example of the notes, '1010011' is 64 + 16 + 2 + 1 = 83, whose set bits read from the
  // right are 0, 1, 4 and 6.
  register_activity({"BINARY_REPRESENTATION",
                     {"activity_bits"},
                     {{D::BIGINT}, {D::VARCHAR}},
                     {{LanguageEnum::SQL, text(kBinaryRepresentation)}},
                     250,
                     "Returns the binary representation as a string of the given activity bits",
                     {bits_param()},
                     {"VARCHAR", "Binary string representation of activity bits"},
                     "- Converts activity bits to binary string for visualization\n"
                     "- Each character is '1' (active) or '0' (inactive)\n"
                     "- Rightmost character = most recent day (bit 0)\n"
                     "- Useful for debugging and visual inspection\n"
                     "- Example: '1010011' = active days 0, 1, 4, 6\n"
                     "- Helps understand bit-packed format\n"
                     "- Not for performance-critical queries"});
}

}  // namespace tarnwick::translator::functions
