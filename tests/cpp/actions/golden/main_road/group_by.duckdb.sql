/* START_OF_QUERY reference: default */

WITH
CTE_235MJZ1G_0 AS (


(
            
                SELECT t['field_1'] as "K", t['field_2'] as "V" FROM (SELECT UNNEST(CAST(ARRAY[STRUCT_PACK("field_1" := 'a', "field_2" := 1), STRUCT_PACK("field_1" := 'b', "field_2" := 2), STRUCT_PACK("field_1" := 'a', "field_2" := 3)] AS ROW("field_1" VARCHAR, "field_2" BIGINT)[])) as t)
            
        )



), 
CTE_235MJZ1G_1 AS (
SELECT
	CAST("K" AS VARCHAR) AS "K", 
	CAST("V" AS BIGINT) AS "V"
FROM CTE_235MJZ1G_0

), 

    CTE_235MJZ1G_2 AS (
WITH AGGREGATION AS (
SELECT

"K", 
(
	CAST(SUM("V")  AS BIGINT)
) AS "TOTAL"
FROM CTE_235MJZ1G_1

GROUP BY

"K"

)
SELECT

"K", "TOTAL"
FROM AGGREGATION
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"K", "TOTAL"
FROM CTE_235MJZ1G_2
ORDER BY

"K"

/* END_OF_QUERY reference: default */
