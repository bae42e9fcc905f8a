/* START_OF_QUERY reference: array_final_having */

WITH
CTE_VS8KT39R_0 AS (
SELECT * FROM source_transform
),CTE_VS8KT39R_1 AS (
SELECT
"id", 
FILTER(TRANSFORM(
"intermediary_array",
x -> CAST(ROW(
CAST(x."a.1" + 1 AS BIGINT), 
            
                (x."a.1" > 1)
            
        , x."b@"
) AS ROW(
"c" BIGINT, "w" BOOLEAN, "b@" VARCHAR
))
), x -> TRUE) AS "intermediary_array"
FROM  CTE_VS8KT39R_0 
)
SELECT

	"id", 
TRANSFORM(
SLICE(
ARRAY_SORT(
FILTER(intermediary_array, x -> x."w")
, (x, y) -> COALESCE(NULLIF(CASE
WHEN x."b@" IS NULL AND y."b@" IS NULL THEN 0
WHEN x."b@" IS NULL THEN -1
WHEN y."b@" IS NULL THEN 1
WHEN x."b@" < y."b@" THEN -1
WHEN x."b@" > y."b@" THEN 1
ELSE 0
END, 0), 0))
, 0 + 1, 3),
x -> CAST(
ROW(x."c")
AS ROW("c" BIGINT)
)
) AS feature_transformed
FROM CTE_VS8KT39R_1

/* END_OF_QUERY reference: array_final_having */
