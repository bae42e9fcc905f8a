/* START_OF_QUERY reference: array_final */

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
), x -> x."w") AS "intermediary_array"
FROM  CTE_VS8KT39R_0 
)
SELECT

	"id", 
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE(list_slice((
SELECT list(CAST(ROW(x."b@", x."c") AS STRUCT("b@" VARCHAR, "c" BIGINT))
ORDER BY x."c" DESC NULLS FIRST, x."b@" ASC NULLS LAST, n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

), 1 + 1, 1 + 2), []) END AS feature_transformed
FROM CTE_VS8KT39R_1

/* END_OF_QUERY reference: array_final */
