/* START_OF_QUERY reference: array_aggregate_count */

WITH
CTE_7EFH6P3K_0 AS (
SELECT * FROM source_transform
),
    CTE_7EFH6P3K_1 AS (
SELECT

	"id", 
(
SELECT array_agg(CAST(ROW(g.k, g.m) AS ROW("CONSTANT_KEY" VARCHAR, "n" BIGINT)) ORDER BY g.tw_position)
FROM (
SELECT 'CONSTANT_KEY' AS k, CAST(COUNT(x."a.1")  AS BIGINT) AS m, MIN(tw_position) AS tw_position
FROM UNNEST(intermediary_array) WITH ORDINALITY AS x("a.1", "b@", tw_position)
GROUP BY 1
) AS g
) AS intermediary_array
FROM CTE_7EFH6P3K_0
)
SELECT

	"id", 
TRANSFORM(


intermediary_array

,
x -> CAST(
ROW(x."n")
AS ROW("n" BIGINT)
)
) AS feature_transformed
FROM CTE_7EFH6P3K_1

/* END_OF_QUERY reference: array_aggregate_count */
