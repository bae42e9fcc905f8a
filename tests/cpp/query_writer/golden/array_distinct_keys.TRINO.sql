/* START_OF_QUERY reference: array_distinct_keys */

WITH
CTE_518UQS65_0 AS (
SELECT * FROM source_transform
),
    CTE_518UQS65_1 AS (
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
SELECT array_agg(CAST(ROW(g.k) AS ROW("b@" VARCHAR)) ORDER BY g.tw_position)
FROM (
SELECT x."b@" AS k, MIN(tw_position) AS tw_position
FROM UNNEST(intermediary_array) WITH ORDINALITY AS x("a.1", "b@", tw_position)
GROUP BY 1
) AS g
), ARRAY[]) END AS intermediary_array
FROM CTE_518UQS65_0
)
SELECT

	"id", 
TRANSFORM(


intermediary_array

,
x -> CAST(
ROW(x."b@")
AS ROW("b@" VARCHAR)
)
) AS feature_transformed
FROM CTE_518UQS65_1

/* END_OF_QUERY reference: array_distinct_keys */
