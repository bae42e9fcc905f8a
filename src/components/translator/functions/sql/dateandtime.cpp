// Date and time functions: the current time, conversions between
// timestamps and texts or numbers, durations, truncation, arithmetic and
// extraction.
//
// A time unit reaches the SQL as a keyword or a written-out name, or decides
// which SQL is written, only through the date_unit global, which accepts
// nothing but a literal naming a unit of the fixed table; a unit passed on
// as the SQL value the user gave (the generic DATE_TRUNC and DATE_DIFF,
// DataFusion's DATE_DIFF) is left to the database.
#include <string>

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/date_unit_global.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enums.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

namespace {

// Each function here gives one evaluation_mode entry per name in positions, and each entry is this
// constant. A function that gains an argument needs a further FULL in its list, and one without
// arguments, such as CURRENT_TIMESTAMP, has an empty list.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// Builds the expected result of a documentation example as a two-element list: the value first,
// then the value of the type's enum. out("2024-03-15", DataTypeEnum::VARCHAR) thus holds the text
// and the VARCHAR marker. Timestamps and intervals go through this overload too, written as texts.
Value out(const char *value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); }
// Overload for whole-number results. Callers spell the argument as int64_t{7}; a bare literal 0
// would be ambiguous, since it converts equally well to a null const char pointer and to int64_t.
Value out(int64_t value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); }

// Describes one call form for the documentation: the parameters in call order, the return type and
// a sentence on the result. The names and types are plain text, kept apart from the positions and
// signatures used at registration, so a change to a function's arguments has to be made in both
// places.
dm::DocSignature signature(std::vector<dm::DocParam> parameters, const char *type, const char *returns,
                           std::optional<int64_t> display_order = std::nullopt) {
  dm::DocSignature s{.parameters = std::move(parameters), .return_type = dm::DocReturn{type, returns}};
  // Without an order the field keeps the default of DocSignature. This order belongs to the single
  // signature; the one passed to doc() belongs to the whole function.
  if (display_order) s.display_order = *display_order;
  return s;
}

// Wraps exactly one signature into a function's documentation. DATE_ADD and DATE_DIFF call
// FunctionDoc::create themselves instead, because they put their order (300 and 400) on the
// signature and give none for the function.
dm::FunctionDocPtr doc(const char *description, std::optional<int64_t> order, dm::DocSignature sig, const char *notes) {
  // An absent order is stored as 0 here, so afterwards it can't be told from an explicit 0.
  return dm::FunctionDoc::create(
      {.description = description, .display_order = order.value_or(0), .signatures = {std::move(sig)}, .notes = notes});
}

// ---------------------------------------------------------------------------
// Current time and timestamp conversions

void register_current_timestamp() {
  // The templates are constant texts, as there is no argument to insert, and the one entry in
  // signatures is just the return type. In the other functions the argument types come first and
  // the return type last. The example takes only the year, so its expected output stays right for
  // a whole year rather than an instant, and it is marked as example output for that reason.
  dm::register_function({
      .name = "CURRENT_TIMESTAMP",
      .category = FunctionCategoryEnum::METAPROGRAMMING__NON_DETERMINISTIC,
      .templates = {{LanguageEnum::SQL, text("current_timestamp")}, {LanguageEnum::DUCKDB, text("now()")}},
      .positions = {},
      .evaluation_mode = {},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::TIMESTAMP}},
      .doc = doc("Returns the current date and time.", std::nullopt,
                 signature({}, "TIMESTAMP", "The current timestamp at execution time"),
                 R"j(- Returns current date and time as a TIMESTAMP
- Non-deterministic: value changes each time it is evaluated
- Useful for recording when data was processed
- Alias: NOW
- Execution time depends on when the query runs
- Use with caution in features that require reproducibility)j"),
      .examples = {{dm::example("EXTRACT(YEAR FROM @literal(CURRENT_TIMESTAMP()))", "2026", out("2026", DataTypeEnum::BIGINT),
                                "Get current timestamp (non-deterministic, example output)")}},
      .aliases = {{"NOW"}},
  });
}

// Two DuckDB templates here work through whole microseconds. FROM_UNIXTIME turns 90 into 90000000
// and so into 1970-01-01 00:01:30; the outer cast is needed because a DECIMAL argument makes the
// product a DECIMAL, while make_timestamp takes a BIGINT. TO_MILLISECONDS turns 1.0015 seconds
// into 1001500 microseconds, and the integer division by 1000 gives 1001, not 1002. BigQuery gets
// there by adding the interval to the epoch and reading the microseconds back, so 5 minutes become
// 300000000 and then 300000.
void register_conversions() {
  // Trino has a function of this very name, while DuckDB and BigQuery reach the timestamp through
  // a cast and DataFusion through to_timestamp. The second example has a space between date and
  // time so that both separators are covered; its expected value is still written with a 'T'. The
  // argument is inserted by its name, string, which must stay the same in positions and in each
  // template.
  dm::register_function({
      .name = "FROM_ISO8601_TIMESTAMP",
      .category = FunctionCategoryEnum::DATE_AND_TIME__PARSING_DATE,
      .templates = {{LanguageEnum::DUCKDB, text("{{ jexpr(p('string')) }}::TIMESTAMP")},
                    {LanguageEnum::TRINO, text("FROM_ISO8601_TIMESTAMP({{ jexpr(p('string')) }})")},
                    // BigQuery's cast reads both 'T' and ' ' between date and time.
                    {LanguageEnum::BIGQUERY, text("CAST({{ jexpr(p('string')) }} AS TIMESTAMP)")},
                    {LanguageEnum::DATAFUSION, text("to_timestamp({{ jexpr(p('string')) }})")}},
      .positions = {"string"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::TIMESTAMP}},
      .doc = doc("Returns a timestamp from the given ISO 8601 string.", std::nullopt,
                 signature({{.name = "string", .type = "VARCHAR", .description = "An ISO 8601 formatted timestamp string"}},
                           "TIMESTAMP", "A TIMESTAMP value parsed from the ISO 8601 string"),
                 R"j(- Parses ISO 8601 formatted datetime strings
- Format: YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD HH:MM:SS
- Supports timezone information in the input string
- Returns NULL if the string is not valid ISO 8601 format
- Useful for converting standardized datetime strings to timestamps)j"),
      .examples = {{dm::example("FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:00')", "TIMESTAMP '2024-03-15 10:30:00'",
                                out("2024-03-15T10:30:00", DataTypeEnum::TIMESTAMP), "Parse ISO 8601 timestamp"),
                    dm::example("FROM_ISO8601_TIMESTAMP('2024-12-25 14:45:00')", "TIMESTAMP '2024-12-25 14:45:00'",
                                out("2024-12-25T14:45:00", DataTypeEnum::TIMESTAMP), "Parse timestamp with space separator")}},
  });
  // Outside Trino the shape of the text is fixed by the format string, which ends at the seconds:
  // 10:30:00.250 is written as 10:30:00. The same format stands in three templates, so a change to
  // it belongs in each of them. BigQuery's FORMAT_TIMESTAMP takes the format first, whereas
  // strftime and to_char take the timestamp first.
  dm::register_function({
      .name = "TO_ISO8601",
      .category = FunctionCategoryEnum::DATE_AND_TIME__FORMATTING_DATE,
      .templates = {{LanguageEnum::DUCKDB, text("strftime({{ jexpr(p('timestamp')) }}, '%Y-%m-%dT%H:%M:%S')")},
                    {LanguageEnum::TRINO, text("TO_ISO8601({{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::BIGQUERY, text("FORMAT_TIMESTAMP('%Y-%m-%dT%H:%M:%S', {{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::DATAFUSION, text("to_char({{ jexpr(p('timestamp')) }}, '%Y-%m-%dT%H:%M:%S')")}},
      .positions = {"timestamp"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns an ISO 8601 string from the given timestamp.", 400,
                 signature({{.name = "timestamp", .type = "TIMESTAMP", .description = "A TIMESTAMP value to convert"}}, "VARCHAR",
                           "An ISO 8601 formatted string representation"),
                 R"j(- Converts timestamp to ISO 8601 string format
- Output format: YYYY-MM-DDTHH:MM:SS
- Includes timezone information
- Useful for standardized datetime string representation
- Inverse of FROM_ISO8601_TIMESTAMP)j"),
      .examples = {{dm::example("TO_ISO8601(TIMESTAMP '2024-03-15 10:30:00')", "'2024-03-15T10:30:00'",
                                out("2024-03-15T10:30:00", DataTypeEnum::VARCHAR), "Convert timestamp to ISO 8601")}},
  });
  // DuckDB's TO_TIMESTAMP gives a TIMESTAMP WITH TIME ZONE, which compares
  // with a TIMESTAMP through the connection's zone: build the zone-free UTC
  // timestamp from the microseconds instead, multiplied in BIGINT so that an
  // INTEGER argument cannot overflow.
  dm::register_function({
      .name = "FROM_UNIXTIME",
      .category = FunctionCategoryEnum::DATE_AND_TIME__CONVERSION_DATE,
      .templates = {{LanguageEnum::DUCKDB,
                     text("make_timestamp(CAST(({{ jexpr(p('unixtime')) }}) * CAST(1000000 AS BIGINT) AS BIGINT))")},
                    {LanguageEnum::TRINO, text("FROM_UNIXTIME({{ jexpr(p('unixtime')) }})")},
                    {LanguageEnum::BIGQUERY, text("TIMESTAMP_SECONDS({{ jexpr(p('unixtime')) }})")},
                    {LanguageEnum::DATAFUSION, text("to_timestamp_seconds({{ jexpr(p('unixtime')) }})")}},
      .positions = {"unixtime"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = dm::generate_signatures({{DataTypeEnum::BIGINT, DataTypeEnum::DECIMAL}, {DataTypeEnum::TIMESTAMP}}),
      .doc = doc("Returns a timestamp from the given unix timestamp (BIGINT representation of the number of seconds since "
                 "1970-01-01 00:00:00 UTC).",
                 std::nullopt,
                 signature({{.name = "unixtime", .type = "BIGINT", .description = "Unix timestamp (seconds since 1970-01-01 00:00:00 UTC)"}},
                           "TIMESTAMP", "A TIMESTAMP value corresponding to the unix timestamp"),
                 R"j(- Converts Unix epoch timestamp to TIMESTAMP
- Input is seconds since January 1, 1970 00:00:00 UTC
- Accepts BIGINT or DECIMAL values
- Useful for converting Unix timestamps from external systems
- Inverse of TO_UNIXTIME)j"),
      .examples = std::vector<dm::ExampleItem>{},
  });
  // Goes the opposite way to FROM_UNIXTIME: 1970-01-01 00:01:30 gives 90. In DuckDB EPOCH returns
  // a double, so half a second after that gives 90.5, which is why the return type is DECIMAL
  // although FROM_UNIXTIME also takes a BIGINT. The cast to TIMESTAMP comes first, so EPOCH reads
  // a TIMESTAMP whatever form the argument's SQL has.
  dm::register_function({
      .name = "TO_UNIXTIME",
      .category = FunctionCategoryEnum::DATE_AND_TIME__CONVERSION_DATE,
      .templates = {{LanguageEnum::DUCKDB, text("EPOCH({{ jexpr(p('timestamp')) }}::TIMESTAMP)")},
                    {LanguageEnum::TRINO, text("TO_UNIXTIME({{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::BIGQUERY, text("UNIX_SECONDS({{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::DATAFUSION, text("extract(epoch FROM {{ jexpr(p('timestamp')) }})")}},
      .positions = {"timestamp"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::DECIMAL}},
      .doc = doc("Returns a unix timestamp (BIGINT representation of the number of seconds since 1970-01-01 00:00:00 UTC) "
                 "from the given timestamp.",
                 std::nullopt,
                 signature({{.name = "timestamp", .type = "TIMESTAMP", .description = "A TIMESTAMP value to convert"}}, "DECIMAL",
                           "Unix timestamp as DECIMAL (seconds since epoch)"),
                 R"j(- Converts TIMESTAMP to Unix epoch seconds
- Returns seconds since January 1, 1970 00:00:00 UTC
- Result is a DECIMAL to preserve sub-second precision
- Useful for interoperability with systems using Unix timestamps
- Inverse of FROM_UNIXTIME)j"),
      .examples = std::vector<dm::ExampleItem>{},
  });
  // Truncates as documented: whole microseconds (EPOCH of an interval is a
  // double, so they are rounded back first) divided by 1000 in integers.
  dm::register_function({
      .name = "TO_MILLISECONDS",
      .category = FunctionCategoryEnum::DATE_AND_TIME__DURATION,
      .templates = {{LanguageEnum::TRINO, text("TO_MILLISECONDS({{ jexpr(p('interval')) }})")},
                    {LanguageEnum::DUCKDB, text("(CAST(ROUND(EPOCH({{ jexpr(p('interval')) }}) * 1000000) AS BIGINT) // 1000)")},
                    {LanguageEnum::BIGQUERY, text("DIV(UNIX_MICROS(TIMESTAMP_MICROS(0) + {{ jexpr(p('interval')) }}), 1000)")},
                    {LanguageEnum::DATAFUSION, text("TO_MILLISECONDS({{ jexpr(p('interval')) }})")}},
      .positions = {"interval"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::INTERVAL, DataTypeEnum::BIGINT}},
      .doc = doc("Returns the truncated number of milliseconds in the given interval.", std::nullopt,
                 signature({{.name = "interval", .type = "INTERVAL", .description = "An INTERVAL value to convert"}}, "BIGINT",
                           "The total number of milliseconds as BIGINT"),
                 R"j(- Converts interval duration to milliseconds
- Returns truncated millisecond count
- Useful for duration calculations and comparisons
- Result is always a whole number (BIGINT)
- Sub-millisecond precision is truncated, not rounded)j"),
      .examples = {{dm::example("TO_MILLISECONDS(PARSE_DURATION('1 second'))", "1000", out(int64_t{1000}, DataTypeEnum::BIGINT),
                                "Convert 1 second to milliseconds"),
                    dm::example("TO_MILLISECONDS(PARSE_DURATION('5 minutes'))", "300000",
                                out(int64_t{300000}, DataTypeEnum::BIGINT), "Convert 5 minutes to milliseconds")}},
  });
}

// ---------------------------------------------------------------------------
// Truncation, arithmetic and extraction

const char *const kDateTruncDatafusion = R"j(
                {%- set unit = date_unit(p('unit')) -%}
                {%- if unit in ['DAY', 'MONTH', 'YEAR', 'QUARTER'] -%}
                CAST(date_trunc('{{ unit | lower }}', {{ jexpr(p('timestamp')) }}) AS DATE)
                {%- else -%}
                date_trunc('{{ unit | lower }}', {{ jexpr(p('timestamp')) }})
                {%- endif -%}
            )j";

// BigQuery truncates a TIMESTAMP with TIMESTAMP_TRUNC and a bare part name;
// its WEEK starts on Sunday, DuckDB's on Monday (ISOWEEK).
const char *const kDateTruncBigquery = R"j(
                {%- set unit = date_unit(p('unit')) -%}
                TIMESTAMP_TRUNC({{ jexpr(p('timestamp')) }}, {{ 'ISOWEEK' if unit == 'WEEK' else unit }})
            )j";

// DuckDB's DOW counts from Sunday = 0; the documented day of week is ISO.
const char *const kExtractDuckdb =
    "{%- set unit = date_unit(p('unit')) -%}"
    "EXTRACT({{ 'ISODOW' if unit == 'DOW' else ('ISOYEAR' if unit == 'YOW' else unit) }} FROM {{ jexpr(p('timestamp')) }})";

// Units missing from the mapping, such as MONTH, go into EXTRACT under their own name. WEEK has to
// be mapped because BigQuery's plain WEEK starts on Sunday, and DOY and YOW because BigQuery names
// these parts differently. DOW has a branch of its own since BigQuery's DAYOFWEEK counts from
// Sunday = 1: '%u' writes the ISO weekday as a text, Monday 1 to Sunday 7, hence the cast to
// INT64. For the DATE 2024-03-15, a Friday, that is '5' and then 5. The untrimmed tags leave only
// blanks and line breaks around the expression, which SQL ignores.
const char *const kExtractBigquery = R"j(
        {% set units_mapping = {'DOY': 'DAYOFYEAR', 'YOW': 'ISOYEAR', 'WEEK': 'ISOWEEK'} %}
        {% set unit = date_unit(p('unit')) %}
        {% if unit == 'DOW' %}
        CAST(FORMAT_DATE('%u', {{ jexpr(p('timestamp')) }}) AS INT64)
        {% else %}
        EXTRACT({%- if unit in units_mapping -%}{{ units_mapping[unit] }}{%- else -%}{{ unit }}{%- endif %} FROM {{ jexpr(p('timestamp')) }})
        {% endif %}
        )j";

// DataFusion's dow counts from Sunday = 0, and the arithmetic shifts it to the ISO numbering.
// Sunday gives (0 + 6) % 7 + 1 = 7, Monday (1 + 6) % 7 + 1 = 1 and Saturday (6 + 6) % 7 + 1 = 6.
// Adding 6 before the modulo rather than subtracting 1 keeps the left side from going negative on
// Sunday. The outer parentheses hold the sum together when the result stands inside a larger
// expression.
const char *const kExtractDatafusion = R"j(
        {%- set unit = date_unit(p('unit')) -%}
        {%- if unit == 'DOW' -%}
        ((date_part('dow', {{ jexpr(p('timestamp')) }}) + 6) % 7 + 1)
        {%- else -%}
        date_part('{{ unit | lower }}', {{ jexpr(p('timestamp')) }})
        {%- endif -%}
)j";

// The templates fetch arguments by name, so each database can have its own order while positions
// fixes the order of the user's call; evaluation_mode and signatures must follow positions. In
// DATE_ADD the unit becomes part of the SQL text itself, so it can't be a column, but the amount
// can. With 'month' and -1 DuckDB gets INTERVAL (-1) MONTH and DataFusion (-1) * INTERVAL '1
// month', which turns 2024-03-15 into 2024-02-15. DataFusion's parentheses make an amount such as
// a + b multiply as a whole.
void register_unit_functions_trunc_add_diff() {
  // The generic entry hands the unit over as an SQL value, ahead of the timestamp. The other two
  // ask date_unit for the name, since they compare it: those comparisons use upper-case names, and
  // DataFusion's template lowers the name again before quoting it. For 'week' and Friday
  // 2024-03-15, BigQuery's ISOWEEK gives Monday 2024-03-11, as DuckDB does, where its plain WEEK
  // would give Sunday 2024-03-10.
  dm::register_function({
      .name = "DATE_TRUNC",
      .category = FunctionCategoryEnum::DATE_AND_TIME__FORMATTING_DATE,
      .templates = {{LanguageEnum::SQL, text("DATE_TRUNC({{ jexpr(p('unit')) }}, {{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::BIGQUERY, text(kDateTruncBigquery)},
                    {LanguageEnum::DATAFUSION, text(kDateTruncDatafusion)}},
      .positions = {"timestamp", "unit"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR, DataTypeEnum::TIMESTAMP}},
      .doc = doc("Returns the given timestamp truncated to the given unit.", 200,
                 signature({{.name = "timestamp", .type = "TIMESTAMP", .description = "The TIMESTAMP to truncate"},
                            {.name = "unit", .type = "VARCHAR", .description = "The time unit to truncate to (e.g., 'day', 'hour', 'month')"}},
                           "TIMESTAMP", "The timestamp truncated to the specified unit"),
                 R"j(- Truncates timestamp to the beginning of the specified unit
- Common units: 'second', 'minute', 'hour', 'day', 'week', 'month', 'quarter', 'year'
- Useful for grouping timestamps into time buckets
- Time components smaller than the unit are set to their minimum values
- Example: DATE_TRUNC(timestamp, 'day') returns midnight of that day)j"),
      .examples = {{dm::example("DATE_TRUNC(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'day')", "TIMESTAMP '2024-03-15 00:00:00'",
                                out("2024-03-15", DataTypeEnum::TIMESTAMP), "Truncate to start of day"),
                    dm::example("DATE_TRUNC(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'hour')", "TIMESTAMP '2024-03-15 10:00:00'",
                                out("2024-03-15T10:00:00", DataTypeEnum::TIMESTAMP), "Truncate to start of hour"),
                    dm::example("DATE_TRUNC(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'month')", "TIMESTAMP '2024-03-01 00:00:00'",
                                out("2024-03-01", DataTypeEnum::TIMESTAMP), "Truncate to start of month")}},
  });
  // The amount is any expression: DuckDB takes it in parentheses, DataFusion
  // as a multiple of a one-unit interval.
  dm::register_function({
      .name = "DATE_ADD",
      .category = FunctionCategoryEnum::DATE_AND_TIME__ARITHMETIC_DATE,
      .templates = {{LanguageEnum::TRINO, text("DATE_ADD('{{ date_unit(p('unit')) | lower }}', {{ jexpr(p('value')) }}, {{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::DUCKDB,
                     text("DATE_ADD({{ jexpr(p('timestamp')) }}, INTERVAL ({{ jexpr(p('value')) }}) {{ date_unit(p('unit')) }})")},
                    {LanguageEnum::BIGQUERY,
                     text("DATE_ADD({{ jexpr(p('timestamp')) }}, INTERVAL {{ jexpr(p('value')) }} {{ date_unit(p('unit')) }})")},
                    {LanguageEnum::DATAFUSION, text("{{ jexpr(p('timestamp')) }} + ({{ jexpr(p('value')) }}) * INTERVAL '1 {{ "
                                                    "date_unit(p('unit')) | lower }}'")}},
      .positions = {"timestamp", "unit", "value"},
      .evaluation_mode = {FULL, FULL, FULL},
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::TIMESTAMP}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the date/timestamp after adding a given number of a given units to the given date/timestamp.",
           .signatures = {signature({{.name = "timestamp", .type = "TIMESTAMP", .description = "The base timestamp"},
                                     {.name = "unit", .type = "VARCHAR", .description = "The time unit to add (e.g., 'day', 'hour', 'month')"},
                                     {.name = "value", .type = "BIGINT", .description = "The number of units to add"}},
                                    "TIMESTAMP", "A new timestamp with the interval added", 300)},
           .notes = R"j(- Adds a specified interval to a timestamp
- Common units: 'second', 'minute', 'hour', 'day', 'week', 'month', 'year'
- Value can be positive (future) or negative (past)
- Useful for date arithmetic and scheduling
- Handles month/year boundaries correctly)j"}),
      .examples = {{dm::example("DATE_ADD(TIMESTAMP '2024-03-15 10:00:00', 'day', 7)", "TIMESTAMP '2024-03-22 10:00:00'",
                                out("2024-03-22T10:00:00", DataTypeEnum::TIMESTAMP), "Add 7 days"),
                    dm::example("DATE_ADD(TIMESTAMP '2024-03-15 10:00:00', 'hour', 3)", "TIMESTAMP '2024-03-15 13:00:00'",
                                out("2024-03-15T13:00:00", DataTypeEnum::TIMESTAMP), "Add 3 hours"),
                    dm::example("DATE_ADD(TIMESTAMP '2024-03-15 10:00:00', 'month', -1)", "TIMESTAMP '2024-02-15 10:00:00'",
                                out("2024-02-15T10:00:00", DataTypeEnum::TIMESTAMP), "Subtract 1 month")}},
  });
  // The result counts from timestamp1 to timestamp2, so it is positive when the second is later.
  // The generic form takes the unit first and then start and end. BigQuery's function subtracts
  // its second argument from its first, which is why timestamp2 is written first there: from
  // 2024-03-15 to 2024-03-22 in days gives 7, and with the arguments in call order it would give
  // -7. BigQuery also needs the unit as a bare keyword, so it comes from date_unit.
  dm::register_function({
      .name = "DATE_DIFF",
      .category = FunctionCategoryEnum::DATE_AND_TIME__ARITHMETIC_DATE,
      .templates = {{LanguageEnum::SQL,
                     text("DATE_DIFF({{ jexpr(p('unit')) }}, {{ jexpr(p('timestamp1')) }}, {{ jexpr(p('timestamp2')) }})")},
                    {LanguageEnum::BIGQUERY,
                     text("DATE_DIFF({{ jexpr(p('timestamp2')) }}, {{ jexpr(p('timestamp1')) }}, {{ date_unit(p('unit')) }})")},
                    {LanguageEnum::DATAFUSION,
                     text("DATE_PART({{ jexpr(p('unit')) }}, {{ jexpr(p('timestamp2')) }} - {{ jexpr(p('timestamp1')) }})")}},
      .positions = {"timestamp1", "timestamp2", "unit"},
      .evaluation_mode = {FULL, FULL, FULL},
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the difference between the two given timestamps in the given unit.",
           .signatures = {signature({{.name = "timestamp1", .type = "TIMESTAMP", .description = "The start timestamp"},
                                     {.name = "timestamp2", .type = "TIMESTAMP", .description = "The end timestamp"},
                                     {.name = "unit", .type = "VARCHAR", .description = "The time unit for the difference (e.g., 'day', 'hour')"}},
                                    "BIGINT", "The number of units between the two timestamps as BIGINT", 400)},
           .notes = R"j(- Calculates difference between two timestamps
- Result is timestamp2 - timestamp1 in the specified unit
- Common units: 'second', 'minute', 'hour', 'day', 'week', 'month', 'year'
- Positive if timestamp2 is after timestamp1, negative otherwise
- Useful for calculating durations and time elapsed)j"}),
      .examples = {{dm::example("DATE_DIFF(TIMESTAMP '2024-03-15 10:00:00', TIMESTAMP '2024-03-22 10:00:00', 'day')", "7",
                                out(int64_t{7}, DataTypeEnum::BIGINT), "Difference in days"),
                    dm::example("DATE_DIFF(TIMESTAMP '2024-03-15 10:00:00', TIMESTAMP '2024-03-15 13:00:00', 'hour')", "3",
                                out(int64_t{3}, DataTypeEnum::BIGINT), "Difference in hours")}},
  });
}

// The functions registered here take no time unit and so don't use date_unit. What they share is
// trino_format, a piece of template text built once and joined into the Trino templates of both
// DATE_FORMAT and DATE_PARSE.
void register_durations_formatting_parsing() {
  // DuckDB and DataFusion get the keyword INTERVAL directly before the argument's SQL, so '2 hours
  // 30 minutes' becomes INTERVAL '2 hours 30 minutes'. BigQuery is listed explicitly as
  // unsupported, so that the generic PARSE_DURATION call isn't taken to cover it. The expected
  // results use the spelling in which intervals are printed, not the one in the input: '3 months'
  // is expected as 3 mons and '2 hours 30 minutes' as 2 hours 30 mins.
  dm::register_function({
      .name = "PARSE_DURATION",
      .category = FunctionCategoryEnum::DATE_AND_TIME__DURATION,
      .templates = {{LanguageEnum::SQL, text("PARSE_DURATION({{ jexpr(p('duration')) }})")},
                    {LanguageEnum::DUCKDB, text("INTERVAL {{ jexpr(p('duration')) }}")},
                    {LanguageEnum::DATAFUSION, text("INTERVAL {{ jexpr(p('duration')) }}")},
                    // BigQuery reads no duration text such as '2 hours 30 minutes'.
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED}},
      .positions = {"duration"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::INTERVAL}},
      .doc = doc("Returns an interval from the given duration string.", std::nullopt,
                 signature({{.name = "duration", .type = "VARCHAR", .description = "A duration string to parse (e.g., '1 day', '2 hours')"}},
                           "INTERVAL", "An INTERVAL value representing the duration"),
                 R"j(- Parses duration strings into INTERVAL values
- Supports formats like '1 day', '2 hours 30 minutes', '3 months'
- Useful for creating intervals from string representations
- Common units: seconds, minutes, hours, days, weeks, months, years
- Can combine multiple units in a single string)j"),
      .examples = {{dm::example("PARSE_DURATION('1 day')", "INTERVAL '1 day'", out("1 days", DataTypeEnum::INTERVAL), "Parse 1 day interval"),
                    dm::example("PARSE_DURATION('2 hours 30 minutes')", "INTERVAL '2 hours 30 minutes'",
                                out("2 hours 30 mins", DataTypeEnum::INTERVAL), "Parse combined interval"),
                    dm::example("PARSE_DURATION('3 months')", "INTERVAL '3 months'", out("3 mons", DataTypeEnum::INTERVAL),
                                "Parse 3 months interval")}},
  });
  // Trino's DATE_FORMAT and DATE_PARSE read MySQL's specifiers, where %M
  // is the month's name, %i the minute and %W the weekday's name: the
  // strftime format is turned into them (%M first, then %B, then %A): a
  // literal format as it is written, any other in the SQL.
  const std::string trino_format =
      "{% if p('format').get_value() is not none %}{{ jexpr(p('format'))|replace('%M', '%i')|replace('%B', '%M')"
      "|replace('%A', '%W') }}{% else %}REPLACE(REPLACE(REPLACE({{ jexpr(p('format')) }}, '%M', '%i'), '%B', '%M'), "
      "'%A', '%W'){% endif %}";
  // The order of the replacements in trino_format matters because %M is both a source and a
  // target. '%B %H:%M' first becomes '%B %H:%i' and then '%M %H:%i'; with %B replaced first, the
  // month's name would end up as %i, the minute. Specifiers other than these three pass unchanged,
  // so '%Y-%m-%d' stays as it is. A literal format is rewritten while the template renders; for
  // any other, the database runs the nested REPLACE calls, where the innermost one has to be the
  // %M step.
  dm::register_function({
      .name = "DATE_FORMAT",
      .category = FunctionCategoryEnum::DATE_AND_TIME__FORMATTING_DATE,
      .templates = {{LanguageEnum::DUCKDB, text("strftime({{ jexpr(p('timestamp')) }}, {{ jexpr(p('format')) }})")},
                    {LanguageEnum::TRINO, text("DATE_FORMAT({{ jexpr(p('timestamp')) }}, " + trino_format + ")")},
                    // FORMAT_DATE reads a DATE only.
                    {LanguageEnum::BIGQUERY, text("FORMAT_TIMESTAMP({{ jexpr(p('format')) }}, {{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::DATAFUSION, text("to_char({{ jexpr(p('timestamp')) }}, {{ jexpr(p('format')) }})")}},
      .positions = {"timestamp", "format"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns a string from the given timestamp and format.", 300,
                 signature({{.name = "timestamp", .type = "TIMESTAMP", .description = "The TIMESTAMP to format"},
                            {.name = "format", .type = "VARCHAR", .description = "The format string (e.g., '%Y-%m-%d')"}},
                           "VARCHAR", "A formatted string representation of the timestamp"),
                 R"j(- Formats timestamp according to the specified format string
- Format uses strftime-style placeholders (e.g., %Y for year, %m for month)
- Useful for custom date/time string representations
- Format syntax varies slightly by database engine
- Common patterns: '%Y-%m-%d' for date, '%H:%M:%S' for time)j"),
      .examples = {{dm::example("DATE_FORMAT(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), '%Y-%m-%d')", "'2024-03-15'",
                                out("2024-03-15", DataTypeEnum::VARCHAR), "Format as date only"),
                    dm::example("DATE_FORMAT(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), '%H:%M:%S')", "'10:30:45'",
                                out("10:30:45", DataTypeEnum::VARCHAR), "Format as time only")}},
  });
  // Reuses trino_format, which reads p('format'), so the argument must keep that name here as well
  // as in DATE_FORMAT. For '15/03/2024 10:30' with '%d/%m/%Y %H:%M', Trino gets '%d/%m/%Y %H:%i'
  // and reads 30 as the minute; the unchanged %M would look for a month's name there. BigQuery
  // takes the format before the string, the others after it. A format without a time part gives
  // midnight, as the first example shows.
  dm::register_function({
      .name = "DATE_PARSE",
      .category = FunctionCategoryEnum::DATE_AND_TIME__PARSING_DATE,
      .templates = {{LanguageEnum::DUCKDB, text("STRPTIME({{ jexpr(p('string')) }}, {{ jexpr(p('format')) }})")},
                    {LanguageEnum::TRINO, text("DATE_PARSE({{ jexpr(p('string')) }}, " + trino_format + ")")},
                    {LanguageEnum::DATAFUSION, text("to_timestamp({{ jexpr(p('string')) }}, {{ jexpr(p('format')) }})")},
                    {LanguageEnum::BIGQUERY, text("PARSE_TIMESTAMP({{ jexpr(p('format')) }}, {{ jexpr(p('string')) }})")}},
      .positions = {"string", "format"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::TIMESTAMP}},
      .doc = doc("Returns a timestamp from the given string and format.", std::nullopt,
                 signature({{.name = "string", .type = "VARCHAR", .description = "The date/time string to parse"},
                            {.name = "format", .type = "VARCHAR", .description = "The format string matching the input (e.g., '%Y-%m-%d')"}},
                           "TIMESTAMP", "A TIMESTAMP value parsed from the string"),
                 R"j(- Parses date/time string according to the specified format
- Format uses strftime-style placeholders matching the input
- Returns NULL if the string doesn't match the format
- Inverse of DATE_FORMAT
- Useful for parsing custom date formats from external sources)j"),
      .examples = {{dm::example("DATE_PARSE('2024-03-15', '%Y-%m-%d')", "DATE_PARSE('2024-03-15', '%Y-%m-%d')",
                                out("2024-03-15T00:00:00", DataTypeEnum::TIMESTAMP), "Parse date string"),
                    dm::example("DATE_PARSE('15/03/2024 10:30', '%d/%m/%Y %H:%M')", "DATE_PARSE('15/03/2024 10:30', '%d/%m/%Y %H:%M')",
                                out("2024-03-15T10:30:00", DataTypeEnum::TIMESTAMP), "Parse custom format")}},
  });
}

// One function covers DATE, TIMESTAMP and INTERVAL through three signatures, while its
// documentation has a single call form that names all three in the parameter's description. It is
// also the only function here with a formatting_function, which is referred to by name.
void register_extract() {
  // Each template calls date_unit, because the unit is written as a keyword or a quoted name or
  // picks the branch. The generic form leaves DOW and YOW alone, which suits Trino, where DOW
  // already runs from Monday = 1 to Sunday = 7. DuckDB needs ISODOW: Sunday 2024-03-17 is 0 under
  // DOW but 7 under ISODOW. YOW is the year that the ISO week belongs to and can differ from YEAR:
  // 2024-12-30 lies in week 1 of 2025, so YOW gives 2025 and YEAR 2024.
  dm::register_function({
      .name = "EXTRACT_FROM_DATE",
      .category = FunctionCategoryEnum::DATE_AND_TIME__EXTRACTION_DATE,
      .templates = {{LanguageEnum::SQL, text("EXTRACT({{ date_unit(p('unit')) }} FROM {{ jexpr(p('timestamp')) }})")},
                    {LanguageEnum::DUCKDB, text(kExtractDuckdb)},
                    {LanguageEnum::BIGQUERY, text(kExtractBigquery)},
                    {LanguageEnum::DATAFUSION, text(kExtractDatafusion)}},
      .positions = {"timestamp", "unit"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::DATE, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT},
                     {DataTypeEnum::TIMESTAMP, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT},
                     {DataTypeEnum::INTERVAL, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT}},
      .doc = doc("Returns the part of the given timestamp in the given unit.", 100,
                 signature({{.name = "timestamp", .type = "DATE", .description = "A DATE, TIMESTAMP, or INTERVAL value"},
                            {.name = "unit", .type = "VARCHAR", .description = "The time unit to extract (e.g., 'year', 'month', 'day')"}},
                           "BIGINT", "The extracted component as BIGINT"),
                 R"j(- Extracts a specific component from a date/time value
- Common units: 'year', 'month', 'day', 'hour', 'minute', 'second'
- Also supports: 'dow' (day of week), 'doy' (day of year), 'week'
- Works with DATE, TIMESTAMP, and INTERVAL types
- Day of week: 1 = Monday, 7 = Sunday
- Useful for grouping by time components or filtering by date parts)j"),
      .examples = {{dm::example("EXTRACT_FROM_DATE(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'year')", "2024",
                                out(int64_t{2024}, DataTypeEnum::BIGINT), "Extract year component"),
                    dm::example("EXTRACT_FROM_DATE(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'month')", "3",
                                out(int64_t{3}, DataTypeEnum::BIGINT), "Extract month component"),
                    dm::example("EXTRACT_FROM_DATE(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'day')", "15",
                                out(int64_t{15}, DataTypeEnum::BIGINT), "Extract day component"),
                    dm::example("EXTRACT_FROM_DATE(FROM_ISO8601_TIMESTAMP('2024-03-15T10:30:45'), 'hour')", "10",
                                out(int64_t{10}, DataTypeEnum::BIGINT), "Extract hour component")}},
      .formatting_function = dm::formatter_ref("format_extract_date")
  });
}

}  // namespace

// The entry point for these functions: nothing else in the namespace above is visible from
// outside, so a new register function there takes effect only once it is called from here.
void register_dateandtime_functions() {
  // Comes first so that the global exists before any template that calls it is registered. The
  // name given here is the one written in the templates of DATE_TRUNC, DATE_ADD, DATE_DIFF and
  // EXTRACT_FROM_DATE, so renaming it means changing each of them.
  shared::add_template_global("date_unit", date_unit_global());
  // The five calls don't use each other's results. Only the trunc, add and diff group and the
  // extraction need the global added above.
  register_current_timestamp();
  register_conversions();
  register_unit_functions_trunc_add_diff();
  register_durations_formatting_parsing();
  register_extract();
}

}  // namespace tarnwick::translator::functions::sql
