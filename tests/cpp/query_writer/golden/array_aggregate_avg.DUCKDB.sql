/* START_OF_QUERY reference: array_aggregate_avg */

WITH
CTE_3PRHEK1B_0 AS (
SELECT * FROM source_transform
),
    CTE_3PRHEK1B_1 AS (
SELECT

	"id", 
(
SELECT list(CAST(ROW(g.k, g.m) AS STRUCT("b@" VARCHAR, "mean" DOUBLE)) ORDER BY g.n)
FROM (
SELECT x."b@" AS k, CAST(AVG(x."a.1")  AS DOUBLE) AS m, MIN(n) AS n
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
GROUP BY 1
) AS g
) AS intermediary_array
FROM CTE_3PRHEK1B_0
)
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
SELECT list(CAST(ROW(x."b@", x."mean") AS STRUCT("b@" VARCHAR, "mean" DOUBLE))
ORDER BY n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

), []) END AS feature_transformed
FROM CTE_3PRHEK1B_1

/* END_OF_QUERY reference: array_aggregate_avg */
