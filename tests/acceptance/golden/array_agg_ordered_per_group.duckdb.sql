/* START_OF_QUERY reference: default */

WITH
CTE_VCEDJJGS_0 AS (


(
            
                SELECT t['field_1'] as "TEAM", t['field_2'] as "PLAYER", t['field_3'] as "GOALS" FROM (SELECT UNNEST(CAST(ARRAY[STRUCT_PACK("field_1" := 'red', "field_2" := 'ana', "field_3" := 3), STRUCT_PACK("field_1" := 'red', "field_2" := 'cy', "field_3" := 7), STRUCT_PACK("field_1" := 'blue', "field_2" := 'bo', "field_3" := 1)] AS ROW("field_1" VARCHAR, "field_2" VARCHAR, "field_3" BIGINT)[])) as t)
            
        )



), 
CTE_VCEDJJGS_1 AS (
SELECT
	CAST("GOALS" AS BIGINT) AS "GOALS", 
	CAST("PLAYER" AS VARCHAR) AS "PLAYER", 
	CAST("TEAM" AS VARCHAR) AS "TEAM"
FROM CTE_VCEDJJGS_0

), 

    CTE_VCEDJJGS_2 AS (
WITH AGGREGATION AS (
SELECT

"TEAM", 
(
	ARRAY_AGG("PLAYER" ORDER BY "GOALS" DESC)
) AS "ROSTER"
FROM CTE_VCEDJJGS_1

GROUP BY

"TEAM"

)
SELECT

"TEAM", "ROSTER"
FROM AGGREGATION
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"TEAM", "ROSTER"
FROM CTE_VCEDJJGS_2
ORDER BY

"TEAM"

/* END_OF_QUERY reference: default */
