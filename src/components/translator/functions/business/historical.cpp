// The time-travel family: SCD_AT_TIME, the value a slowly changing
// dimension (an array of timestamped updates) had at an instant, and
// ACCUMULATION_AT_TIME, the records of an accumulation alive at an instant
// with each SCD field resolved at that instant too.
//
// ACCUMULATION_AT_TIME has one text per dialect: Trino folds each SCD
// field with its four-argument reduce, DuckDB with list_reduce over a NULL
// starting state; BigQuery and DataFusion cannot express it. SCD_AT_TIME is
// a subquery over the updates on DuckDB and BigQuery; DataFusion cannot
// read an array column in a subquery and refuses it. Field names
// reach SQL through the identifier writer, and the comment line that lists
// the fields through sql_comment_text.
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

const char *const kScdAtTimeTrino =
    "\n"
    "            CAST(reduce(\n"
    "                {{ jexpr(p('scd')) }},\n"
    "                ROW(TIMESTAMP '1970-01-01 01:00:00', NULL),\n"
    "                (s, x) ->\n"
    "                    CASE\n"
    "                        WHEN (\n"
    "                            {{ jexpr(p('point_in_time')) }} >= x[1]\n"
    "                            AND x[1] > s[1]\n"
    "                        ) THEN ROW(x[1], x[2])\n"
    "                        ELSE ROW(s[1], s[2])\n"
    "                    END,\n"
    "                s -> s[2]\n"
    "            ) AS {{ gt(identifier) }})\n"
    "        ";

const char *const kScdAtTimeDuckdb =
    "\n"
    "            (\n"
    "                SELECT row['value']\n"
    "                FROM UNNEST({{ jexpr(p('scd')) }}) AS t(row)\n"
    "                WHERE {{ jexpr(p('point_in_time')) }} >= row['time_update']\n"
    "                ORDER BY row['time_update'] DESC\n"
    "                LIMIT 1\n"
    "            )\n"
    "        ";

const char *const kScdAtTimeBigquery =
    "(SELECT u.`value` FROM UNNEST({{ jexpr(p('scd')) }}) AS u"
    " WHERE {{ jexpr(p('point_in_time')) }} >= u.time_update ORDER BY u.time_update DESC LIMIT 1)";

// The comment line naming the fields and whether each is an SCD, then the
// records alive at the instant.
const char *const kAccumulationHead =
    "\n"
    "        -- {% for row_field in gto(p('accumulation')).get_array_inner_type().get_row_inner_type() %}"
    "{{ sql_comment_text(row_field ~ ' => ' ~ row_field.field_type.is_scd() ~ ', ') }}{% endfor %}\n"
    "        CAST(%s(\n"
    "            filter(\n"
    "                {{ jexpr(p('accumulation')) }},\n"
    "                x -> {{ jexpr(p('point_in_time')) }} BETWEEN x.time_create AND COALESCE(x.time_delete, TIMESTAMP "
    "'2999-12-31 23:59:59')\n"
    "            ),\n"
    "            x -> ROW(\n"
    "                {% for row_field in gto(p('accumulation')).get_array_inner_type().get_row_inner_type() %}\n"
    "                    {% if row_field.field_type.is_scd() %}\n";

const char *const kAccumulationFoldTrino =
    "                        reduce(\n"
    "                            x.{{ wi(row_field.name) }},\n"
    "                            ROW(TIMESTAMP '1970-01-01 01:00:00', NULL),\n"
    "                            (s, x) ->\n"
    "                                CASE\n"
    "                                    WHEN (\n"
    "                                        {{ jexpr(p('point_in_time')) }} >= x[1]\n"
    "                                        AND x[1] > s[1]\n"
    "                                    ) THEN ROW(x[1], x[2])\n"
    "                                    ELSE ROW(s[1], s[2])\n"
    "                                END,\n"
    "                            s -> s[2]\n"
    "                        )\n";

// The latest update at or before the instant; of equal times the first in
// the array wins, as in the Trino fold.
const char *const kAccumulationFoldDuckdb =
    "                        (list_reduce(\n"
    "                            x.{{ wi(row_field.name) }},\n"
    "                            (s, u) -> CASE WHEN {{ jexpr(p('point_in_time')) }} >= u.time_update"
    " AND (s.time_update IS NULL OR u.time_update > s.time_update) THEN u ELSE s END,\n"
    "                            CAST(NULL AS {{ row_field.field_type.get_array_inner_type().serialize(language) }})\n"
    "                        )).value\n";

const char *const kAccumulationTail =
    "                    {% else %}\n"
    "                        x.{{ wi(row_field.name) }}\n"
    "                    {% endif %}\n"
    "                    {{ ', ' if not loop.last }}\n"
    "                {% endfor %}\n"
    "            )\n"
    "        ) AS {{ gt(identifier) }})\n"
    "        ";

std::string accumulation_text(const std::string &mapping, const char *fold) {
  std::string head = kAccumulationHead;
  head.replace(head.find("%s"), 2, mapping);
  return head + fold + kAccumulationTail;
}

}  // namespace

void register_historical_functions() {
  const auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;
  dm::register_function({
      .name = "SCD_AT_TIME",
      .category = shared::FunctionCategoryEnum::BUSINESS__TIME_TRAVEL,
      .templates = {{LanguageEnum::TRINO, text(kScdAtTimeTrino)},
                    {LanguageEnum::DUCKDB, text(kScdAtTimeDuckdb)},
                    {LanguageEnum::BIGQUERY, text(kScdAtTimeBigquery)},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"scd", "point_in_time"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns the state of an SCD (slowly changing dimension) value at the given point in time.", 100,
                 {{"scd", "ARRAY<ROW(time_update: TIMESTAMP, value: T)>", "Array of SCD records with time_update and value fields"},
                  {"point_in_time", "TIMESTAMP", "Timestamp to query the SCD state at"}},
                 {"T", "Value as it was at the specified point in time"},
                 "- SCD (Slowly Changing Dimension) tracks values that change over time\n"
                 "- Each record has a time_update timestamp and a value\n"
                 "- Returns the most recent value where time_update <= point_in_time\n"
                 "- If no records exist before point_in_time, returns NULL\n"
                 "- Useful for historical analysis and time travel queries\n"
                 "- Commonly used for tracking customer attributes, prices, or configurations over time"),
  });
  dm::register_function({
      .name = "ACCUMULATION_AT_TIME",
      .category = shared::FunctionCategoryEnum::BUSINESS__TIME_TRAVEL,
      .templates = {{LanguageEnum::TRINO, text(accumulation_text("TRANSFORM", kAccumulationFoldTrino))},
                    {LanguageEnum::DUCKDB, text(accumulation_text("LIST_TRANSFORM", kAccumulationFoldDuckdb))},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"accumulation", "point_in_time"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns the state of an accumulation of events at the given point in time.", 200,
                 {{"accumulation", "ARRAY<ROW(time_create: TIMESTAMP, time_delete: TIMESTAMP, ...)>",
                   "Array of temporal records with time_create and time_delete fields"},
                  {"point_in_time", "TIMESTAMP", "Timestamp to query the accumulation state at"}},
                 {"ARRAY<ROW>", "Records that were active at the specified point in time"},
                 "- Accumulation tracks records that exist during time ranges\n"
                 "- Each record has time_create (when created) and time_delete (when deleted, NULL if still active)\n"
                 "- Returns all records where point_in_time is between time_create and time_delete\n"
                 "- For records with SCD fields, resolves those fields to their values at point_in_time\n"
                 "- Useful for temporal tables, event logs, and tracking entity states over time\n"
                 "- Supports nested SCD values within accumulation records\n"
                 "- Returns empty array if no records were active at the specified time"),
  });
}

}  // namespace tarnwick::translator::functions
