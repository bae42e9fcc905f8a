/* START_OF_QUERY reference: array_final_having */

WITH
CTE_VS8KT39R_0 AS (
SELECT * FROM source_transform
),CTE_VS8KT39R_1 AS (
SELECT
"id", 
list_filter(list_transform(
"intermediary_array",
x -> CAST(ROW(
CAST(x."a.1" + 1 AS BIGINT), 
            
                (x."a.1" > 1)
            
        , x."b@"
) AS STRUCT(
"c" BIGINT, "w" BOOLEAN, "b@" VARCHAR
))
), x -> TRUE) AS "intermediary_array"
FROM  CTE_VS8KT39R_0 
)
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE(list_slice((
SELECT list(CAST(ROW(x."c") AS STRUCT("c" BIGINT))
ORDER BY x."b@" ASC NULLS FIRST, n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
WHERE x."w"
), 0 + 1, 0 + 3), []) END AS feature_transformed
FROM CTE_VS8KT39R_1

/* END_OF_QUERY reference: array_final_having */
