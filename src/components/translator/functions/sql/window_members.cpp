// The 35 window functions as one table, in registration order. Each row
// holds what sets a member apart; window.cpp builds its two records from it.
#include "components/translator/functions/sql/window.h"

namespace tarnwick::translator::functions::sql {

namespace {

using C = shared::FunctionCategoryEnum;
using A = WindowArguments;

const WindowMember kMembers[] = {
    {"LEAD", "LEAD", C::WINDOW_FUNCTION__OFFSET, 100,
     "Returns the value from the row that leads (follows) the current row by a specified offset within the result set partition.",
     "VARCHAR", "The value from the leading row, or default_value if no such row exists", "Value expression to return",
     "- Accesses data from a subsequent row in the same result set\n"
     "- First expression is the value to return\n"
     "- Second expression (optional) is the offset (number of rows forward, default 1)\n"
     "- Third expression (optional) is the default value if offset exceeds partition bounds\n"
     "- Requires ORDER BY clause to determine row ordering\n"
     "- PARTITION BY divides rows into groups\n"
     "- Window frame can further restrict the set of rows considered\n"
     "- Useful for comparing current row with future rows",
     nullptr, A::OFFSET},
    {"LAG", "LAG", C::WINDOW_FUNCTION__OFFSET, 200,
     "Returns the value from the row that lags (precedes) the current row by a specified offset within the result set partition.",
     "VARCHAR", "The value from the lagging row, or default_value if no such row exists", "Value expression to return",
     "- Accesses data from a previous row in the same result set\n"
     "- First expression is the value to return\n"
     "- Second expression (optional) is the offset (number of rows backward, default 1)\n"
     "- Third expression (optional) is the default value if offset exceeds partition bounds\n"
     "- Requires ORDER BY clause to determine row ordering\n"
     "- PARTITION BY divides rows into groups\n"
     "- Window frame can further restrict the set of rows considered\n"
     "- Useful for comparing current row with previous rows or calculating deltas",
     nullptr, A::OFFSET},
    {"RANK", "RANK", C::WINDOW_FUNCTION__NUMBERING, 200,
     "Returns the rank of the current row within its partition, with gaps. Rows with equal values for the ranking criteria "
     "receive the same rank.",
     "BIGINT", "The rank of the current row as BIGINT, with gaps for ties", nullptr,
     "- Assigns a rank to each row within a partition\n"
     "- Rows with equal ORDER BY values receive the same rank\n"
     "- Leaves gaps in ranking after ties (e.g., 1, 2, 2, 4)\n"
     "- Requires ORDER BY clause to determine ranking order\n"
     "- PARTITION BY creates independent ranking groups\n"
     "- First row in each partition has rank 1\n"
     "- Use WF_RANK_DENSE for ranking without gaps\n"
     "- Useful for top-N queries and percentile calculations",
     nullptr, A::RANKING},
    {"RANK_DENSE", "DENSE_RANK", C::WINDOW_FUNCTION__NUMBERING, 300,
     "Returns the rank of the current row within its partition, without gaps. Similar to RANK but consecutive ranks have no "
     "gaps.",
     "BIGINT", "The rank of the current row as BIGINT, without gaps", nullptr,
     "- Assigns a rank to each row within a partition\n"
     "- Rows with equal ORDER BY values receive the same rank\n"
     "- No gaps in ranking after ties (e.g., 1, 2, 2, 3)\n"
     "- Requires ORDER BY clause to determine ranking order\n"
     "- PARTITION BY creates independent ranking groups\n"
     "- First row in each partition has rank 1\n"
     "- Use WF_RANK for ranking with gaps after ties\n"
     "- Useful when you need consecutive rank values",
     "WF_DENSE_RANK", A::RANKING},
    {"SUM", "SUM", C::WINDOW_FUNCTION__NUMERIC, 100, "Returns the sum of values in the window frame.", "NUMERIC",
     "The sum of values in the window as a numeric type", "Numeric expression to sum",
     "- Calculates sum over a window of rows\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- ORDER BY determines row ordering within partitions\n"
     "- Window frame controls which rows are included in the sum\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- Useful for running totals and cumulative sums\n"
     "- Returns same type as input expression\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"AVG", "AVG", C::WINDOW_FUNCTION__NUMERIC, 200, "Returns the average of values in the window frame.", "NUMERIC",
     "The average of values in the window as a numeric type", "Numeric expression to average",
     "- Calculates average over a window of rows\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- ORDER BY determines row ordering within partitions\n"
     "- Window frame controls which rows are included in the average\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- Useful for moving averages and rolling means\n"
     "- Returns same type as input expression\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"MIN", "MIN", C::WINDOW_FUNCTION__NUMERIC, 300, "Returns the minimum value in the window frame.", "NUMERIC",
     "The minimum value in the window", "Expression to find minimum of",
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"MAX", "MAX", C::WINDOW_FUNCTION__NUMERIC, 400, "Returns the maximum value in the window frame.", "NUMERIC",
     "The maximum value in the window", "Expression to find maximum of",
     "- Finds maximum value over a window of rows\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- ORDER BY determines row ordering within partitions\n"
     "- Window frame controls which rows are included in the calculation\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- Useful for running maximums and comparisons\n"
     "- Returns same type as input expression\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"COUNT", "COUNT", C::WINDOW_FUNCTION__COUNTING, 100, "Returns the count of rows in the window frame.", "BIGINT",
     "The count of rows in the window as BIGINT", "Expression to count",
     "- Counts rows over a window\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- ORDER BY determines row ordering within partitions\n"
     "- Window frame controls which rows are included in the count\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- NULL values in the expression are excluded from the count\n"
     "- Always returns BIGINT type\n"
     "- Useful for running counts and row numbering within windows",
     nullptr, A::ONE},
    {"ROW_NUMBER", "ROW_NUMBER", C::WINDOW_FUNCTION__NUMBERING, 100,
     "Returns a unique sequential number for each row within its partition, starting at 1.", "BIGINT",
     "A unique row number within the partition as BIGINT", nullptr,
     "- Assigns a unique sequential number to each row within a partition\n"
     "- Numbers start at 1 for the first row in each partition\n"
     "- Unlike RANK, ROW_NUMBER always assigns unique numbers (no ties)\n"
     "- ORDER BY determines the sequence of row numbers\n"
     "- PARTITION BY creates independent numbering groups\n"
     "- Useful for pagination, deduplication, and selecting top N rows per group\n"
     "- Always returns consecutive numbers without gaps",
     nullptr, A::RANKING},
    {"FIRST_VALUE", "FIRST_VALUE", C::WINDOW_FUNCTION__OFFSET, 300, "Returns the first value in the window frame.", "NUMERIC",
     "The first value in the window frame", "Expression to get the first value of",
     "- Returns the value from the first row of the window frame\n"
     "- ORDER BY determines which row is considered \"first\"\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- Window frame controls which rows are considered\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- Returns same type as input expression\n"
     "- Useful for comparing current row with first row in partition\n"
     "- NULL values are preserved",
     nullptr, A::ONE},
    {"LAST_VALUE", "LAST_VALUE", C::WINDOW_FUNCTION__OFFSET, 400, "Returns the last value in the window frame.", "NUMERIC",
     "The last value in the window frame", "Expression to get the last value of",
     "- Returns the value from the last row of the window frame\n"
     "- ORDER BY determines which row is considered \"last\"\n"
     "- PARTITION BY divides rows into independent groups\n"
     "- Window frame controls which rows are considered\n"
     "- Default frame is RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW\n"
     "- Note: With default frame, LAST_VALUE returns current row value\n"
     "- Use ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING for true last value\n"
     "- Returns same type as input expression\n"
     "- NULL values are preserved",
     nullptr, A::ONE},
    {"NTILE", "NTILE", C::WINDOW_FUNCTION__NUMBERING, 400,
     "Returns the bucket number (1 to n) for each row in a partition, where n is the number of buckets.", "BIGINT",
     "The bucket number (1 to n) as BIGINT", "Number of buckets (must be positive integer)",
     "- Divides partition rows into n buckets numbered 1 to n\n"
     "- Requires ORDER BY to determine row ordering\n"
     "- PARTITION BY creates independent bucket groups\n"
     "- Distributes rows as evenly as possible across buckets\n"
     "- If rows don't divide evenly, earlier buckets get one extra row\n"
     "- Useful for percentile calculations and data sampling\n"
     "- Example: NTILE(4) creates quartiles, NTILE(100) creates percentiles\n"
     "- Always returns BIGINT type",
     nullptr, A::ONE},
    {"ANY_VALUE", "ANY_VALUE", C::WINDOW_FUNCTION__COLLECTION, 100,
     "Returns an arbitrary non-null value from the window frame, if one exists.", "NUMERIC",
     "An arbitrary non-null value from the window, same type as input", "Expression to get any value from",
     "- Returns any non-null value from the window frame\n"
     "- Useful when you need a representative value but don't care which one\n"
     "- Returns same type as input expression\n"
     "- Non-deterministic: result may vary between executions",
     nullptr, A::ONE},
    {"APPROX_DISTINCT", "APPROX_DISTINCT", C::WINDOW_FUNCTION__COUNTING, 400,
     "Returns the approximate number of distinct values in the window frame.", "BIGINT",
     "Approximate count of distinct values as BIGINT", "Expression to count distinct values of",
     "- Returns approximate count of distinct values using HyperLogLog algorithm\n"
     "- Much faster than exact COUNT(DISTINCT) for large datasets\n"
     "- Typical error rate around 2.3%\n"
     "- Always returns BIGINT type",
     nullptr, A::ONE},
    {"ARRAY_AGG", "ARRAY_AGG", C::WINDOW_FUNCTION__COLLECTION, 200, "Returns an array of all values in the window frame.",
     "ARRAY<NUMERIC>", "Array of all values in the window", "Expression to aggregate into an array",
     "- Collects all values from the window frame into an array\n"
     "- ORDER BY determines the order of elements in the array\n"
     "- NULL values are included in the array\n"
     "- Returns ARRAY type with element type matching input",
     nullptr, A::ONE},
    {"BOOL_AND", "BOOL_AND", C::WINDOW_FUNCTION__BOOLEAN, 100,
     "Returns TRUE if all boolean values in the window frame are true.", "BOOLEAN",
     "True if all values are true, false otherwise", "Boolean expression to evaluate",
     "- Logical AND over all boolean values in the window\n"
     "- Returns FALSE if any value is false\n"
     "- NULL values are ignored\n"
     "- Returns BOOLEAN type",
     nullptr, A::ONE},
    {"BOOL_OR", "BOOL_OR", C::WINDOW_FUNCTION__BOOLEAN, 200, "Returns TRUE if any boolean value in the window frame is true.",
     "BOOLEAN", "True if any value is true, false otherwise", "Boolean expression to evaluate",
     "- Logical OR over all boolean values in the window\n"
     "- Returns TRUE if any value is true\n"
     "- NULL values are ignored\n"
     "- Returns BOOLEAN type",
     nullptr, A::ONE},
    {"COUNT_DISTINCT", "COUNT_DISTINCT", C::WINDOW_FUNCTION__COUNTING, 300,
     "Returns the count of distinct non-null values in the window frame.", "BIGINT",
     "Count of distinct non-null values as BIGINT", "Expression to count distinct values of",
     "- Counts unique non-null values in the window\n"
     "- NULL values are excluded from the count\n"
     "- Always returns BIGINT type\n"
     "- Use APPROX_DISTINCT for better performance on large datasets",
     nullptr, A::ONE},
    {"COUNT_IF", "COUNT_IF", C::WINDOW_FUNCTION__COUNTING, 200,
     "Returns the count of rows where the condition is true in the window frame.", "BIGINT",
     "Count of rows where condition is true as BIGINT", "Boolean condition to evaluate",
     "- Counts rows where the boolean expression evaluates to true\n"
     "- NULL values are treated as false\n"
     "- Always returns BIGINT type\n"
     "- Equivalent to COUNT(*) FILTER (WHERE condition) in standard SQL",
     nullptr, A::ONE},
    {"MIN_BY", "MIN_BY", C::WINDOW_FUNCTION__COLLECTION, 300,
     "Returns the value of the first expression corresponding to the minimum value of the second expression in the window "
     "frame.",
     "NUMERIC", "Value corresponding to minimum key, same type as first expression", nullptr,
     "- Returns value_expression for the row with minimum key_expression\n"
     "- Useful for finding associated values with minimum keys\n"
     "- Returns same type as first expression\n"
     "- NULL values in key are ignored",
     nullptr, A::TWO},
    {"MAX_BY", "MAX_BY", C::WINDOW_FUNCTION__COLLECTION, 400,
     "Returns the value of the first expression corresponding to the maximum value of the second expression in the window "
     "frame.",
     "NUMERIC", "Value corresponding to maximum key, same type as first expression", nullptr,
     "- Returns value_expression for the row with maximum key_expression\n"
     "- Useful for finding associated values with maximum keys\n"
     "- Returns same type as first expression\n"
     "- NULL values in key are ignored",
     nullptr, A::TWO},
    {"STDDEV_POP", "STDDEV_POP", C::WINDOW_FUNCTION__STATISTICAL, 100,
     "Returns the population standard deviation over the window frame.", "DOUBLE",
     "The population standard deviation over the window", "Numeric expression to compute standard deviation of",
     "- Computes population standard deviation (divides by N) over a window of rows\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"STDDEV_SAMP", "STDDEV_SAMP", C::WINDOW_FUNCTION__STATISTICAL, 200,
     "Returns the sample standard deviation over the window frame.", "DOUBLE", "The sample standard deviation over the window",
     "Numeric expression to compute standard deviation of",
     "- Computes sample standard deviation (divides by N-1) over a window of rows\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"VAR_POP", "VAR_POP", C::WINDOW_FUNCTION__STATISTICAL, 300, "Returns the population variance over the window frame.",
     "DOUBLE", "The population variance over the window", "Numeric expression to compute variance of",
     "- Computes population variance (divides by N) over a window of rows\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"VAR_SAMP", "VAR_SAMP", C::WINDOW_FUNCTION__STATISTICAL, 400, "Returns the sample variance over the window frame.",
     "DOUBLE", "The sample variance over the window", "Numeric expression to compute variance of",
     "- Computes sample variance (divides by N-1) over a window of rows\n"
     "- NULL values are ignored in the calculation",
     nullptr, A::ONE},
    {"CORR", "CORR", C::WINDOW_FUNCTION__STATISTICAL, 500, "Returns the Pearson correlation coefficient over the window frame.",
     "DOUBLE", "The Pearson correlation coefficient between -1 and 1", nullptr,
     "- Returns a value between -1 (perfect negative) and 1 (perfect positive)\n"
     "- NULL values in either expression are excluded",
     nullptr, A::TWO},
    {"COVAR_POP", "COVAR_POP", C::WINDOW_FUNCTION__STATISTICAL, 600, "Returns the population covariance over the window frame.",
     "DOUBLE", "The population covariance", nullptr,
     "- Computes population covariance (divides by N) over a window\n"
     "- NULL values in either expression are excluded",
     nullptr, A::TWO},
    {"COVAR_SAMP", "COVAR_SAMP", C::WINDOW_FUNCTION__STATISTICAL, 700, "Returns the sample covariance over the window frame.",
     "DOUBLE", "The sample covariance", nullptr,
     "- Computes sample covariance (divides by N-1) over a window\n"
     "- NULL values in either expression are excluded",
     nullptr, A::TWO},
    {"REGR_SLOPE", "REGR_SLOPE", C::WINDOW_FUNCTION__STATISTICAL, 800,
     "Returns the slope of the linear regression line over the window frame.", "DOUBLE", "The slope of the regression line",
     nullptr,
     "- Equivalent to COVAR_POP(y, x) / VAR_POP(x) over the window\n"
     "- NULL values in either expression are excluded",
     nullptr, A::TWO},
    {"REGR_INTERCEPT", "REGR_INTERCEPT", C::WINDOW_FUNCTION__STATISTICAL, 900,
     "Returns the y-intercept of the linear regression line over the window frame.", "DOUBLE",
     "The y-intercept of the regression line", nullptr,
     "- Equivalent to AVG(y) - REGR_SLOPE(y, x) * AVG(x) over the window\n"
     "- NULL values in either expression are excluded",
     nullptr, A::TWO},
    {"REGR_R2", "REGR_R2", C::WINDOW_FUNCTION__STATISTICAL, 1000,
     "Returns the coefficient of determination (R²) over the window frame.", "DOUBLE", "The R² value between 0 and 1", nullptr,
     "- Equivalent to POWER(CORR(y, x), 2) over the window\n"
     "- Returns a value between 0 (no fit) and 1 (perfect fit)",
     nullptr, A::TWO},
    {"PERCENT_RANK", "PERCENT_RANK", C::WINDOW_FUNCTION__NUMBERING, 500,
     "Returns the relative rank of the current row: (rank - 1) / (total rows - 1).", "DOUBLE",
     "The relative rank as a DOUBLE between 0 and 1", nullptr,
     "- Returns a value between 0 and 1 inclusive\n"
     "- First row in each partition always has PERCENT_RANK of 0\n"
     "- Requires ORDER BY clause to determine ranking order\n"
     "- PARTITION BY creates independent ranking groups",
     nullptr, A::RANKING},
    {"CUME_DIST", "CUME_DIST", C::WINDOW_FUNCTION__NUMBERING, 600,
     "Returns the cumulative distribution: (number of rows <= current row) / (total rows).", "DOUBLE",
     "The cumulative distribution as a DOUBLE between 0 and 1", nullptr,
     "- Returns a value between 0 (exclusive) and 1 (inclusive)\n"
     "- Requires ORDER BY clause to determine row ordering\n"
     "- PARTITION BY creates independent distribution groups",
     nullptr, A::RANKING},
    {"NTH_VALUE", "NTH_VALUE", C::WINDOW_FUNCTION__OFFSET, 500, "Returns the value at the nth row of the window frame.",
     "NUMERIC", "The value at the nth position in the window frame", nullptr,
     "- Returns the value of the expression at the nth row of the window frame\n"
     "- n is 1-based (1 = first row, 2 = second row, etc.)\n"
     "- Returns NULL if the nth row does not exist in the frame\n"
     "- Requires a window frame specification for predictable results\n"
     "- Use ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING to consider all rows",
     nullptr, A::TWO},
};

}  // namespace

std::span<const WindowMember> window_members() { return kMembers; }

}  // namespace tarnwick::translator::functions::sql
