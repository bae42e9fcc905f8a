/* START_OF_QUERY reference: array_distinct_keys */

WITH
CTE_518UQS65_0 AS (
SELECT * FROM source_transform
),
    CTE_518UQS65_1 AS (
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
SELECT list(CAST(ROW(g.k) AS STRUCT("b@" VARCHAR)) ORDER BY g.n)
FROM (
SELECT x."b@" AS k, MIN(n) AS n
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
GROUP BY 1
) AS g
), []) END AS intermediary_array
FROM CTE_518UQS65_0
)
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
SELECT list(CAST(ROW(x."b@") AS STRUCT("b@" VARCHAR))
ORDER BY n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

), []) END AS feature_transformed
FROM CTE_518UQS65_1

/* END_OF_QUERY reference: array_distinct_keys */
