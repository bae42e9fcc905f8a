/* START_OF_QUERY reference: array_aggregate_count */

WITH
CTE_7EFH6P3K_0 AS (
SELECT * FROM source_transform
),
    CTE_7EFH6P3K_1 AS (
SELECT

	"id", 
(
SELECT list(CAST(ROW(g.k, g.m) AS STRUCT("CONSTANT_KEY" VARCHAR, "n" BIGINT)) ORDER BY g.n)
FROM (
SELECT 'CONSTANT_KEY' AS k, CAST(COUNT(x."a.1")  AS BIGINT) AS m, MIN(n) AS n
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
GROUP BY 1
) AS g
) AS intermediary_array
FROM CTE_7EFH6P3K_0
)
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
SELECT list(CAST(ROW(x."n") AS STRUCT("n" BIGINT))
ORDER BY n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

), []) END AS feature_transformed
FROM CTE_7EFH6P3K_1

/* END_OF_QUERY reference: array_aggregate_count */
