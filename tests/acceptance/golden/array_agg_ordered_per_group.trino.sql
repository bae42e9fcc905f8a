/* START_OF_QUERY reference: default */

WITH
CTE_VCEDJJGS_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[CAST(ROW('red', 'ana', 3) AS ROW(field_1 VARCHAR, field_2 VARCHAR, field_3 BIGINT)), CAST(ROW('red', 'cy', 7) AS ROW(field_1 VARCHAR, field_2 VARCHAR, field_3 BIGINT)), CAST(ROW('blue', 'bo', 1) AS ROW(field_1 VARCHAR, field_2 VARCHAR, field_3 BIGINT))] AS ARRAY(ROW(field_1 VARCHAR, field_2 VARCHAR, field_3 BIGINT))))
            
            AS t1("TEAM", "PLAYER", "GOALS")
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
