/* START_OF_QUERY reference: array_aggregate_avg */

WITH
CTE_3PRHEK1B_0 AS (
SELECT * FROM source_transform
),
    CTE_3PRHEK1B_1 AS (
SELECT

	"id", 
(
SELECT array_agg(CAST(ROW(g.k, g.m) AS ROW("b@" VARCHAR, "mean" DOUBLE)) ORDER BY g.tw_position)
FROM (
SELECT x."b@" AS k, CAST(AVG(x."a.1")  AS DOUBLE) AS m, MIN(tw_position) AS tw_position
FROM UNNEST(intermediary_array) WITH ORDINALITY AS x("a.1", "b@", tw_position)
GROUP BY 1
) AS g
) AS intermediary_array
FROM CTE_3PRHEK1B_0
)
SELECT

	"id", 
TRANSFORM(


intermediary_array

,
x -> CAST(
ROW(x."b@", x."mean")
AS ROW("b@" VARCHAR, "mean" DOUBLE)
)
) AS feature_transformed
FROM CTE_3PRHEK1B_1

/* END_OF_QUERY reference: array_aggregate_avg */
