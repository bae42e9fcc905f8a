/* START_OF_QUERY reference: default */

WITH
CTE_VCEDJJGS_0 AS (


(
            
                SELECT field_1 as `TEAM`, field_2 as `PLAYER`, field_3 as `GOALS` FROM (SELECT * FROM UNNEST(CAST(ARRAY[CAST(STRUCT('red', 'ana', 3) AS STRUCT<field_1 STRING, field_2 STRING, field_3 INT64>), CAST(STRUCT('red', 'cy', 7) AS STRUCT<field_1 STRING, field_2 STRING, field_3 INT64>), CAST(STRUCT('blue', 'bo', 1) AS STRUCT<field_1 STRING, field_2 STRING, field_3 INT64>)] AS ARRAY<STRUCT<field_1 STRING, field_2 STRING, field_3 INT64>>)))
            
        )



), 
CTE_VCEDJJGS_1 AS (
SELECT
	CAST(`GOALS` AS INT64) AS `GOALS`, 
	CAST(`PLAYER` AS STRING) AS `PLAYER`, 
	CAST(`TEAM` AS STRING) AS `TEAM`
FROM CTE_VCEDJJGS_0

), 

    CTE_VCEDJJGS_2 AS (
WITH AGGREGATION AS (
SELECT

`TEAM`, 
(
	ARRAY_AGG(`PLAYER` ORDER BY `GOALS` DESC)
) AS `ROSTER`
FROM CTE_VCEDJJGS_1

GROUP BY

`TEAM`

)
SELECT

`TEAM`, `ROSTER`
FROM AGGREGATION
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`TEAM`, `ROSTER`
FROM CTE_VCEDJJGS_2
ORDER BY

`TEAM`

/* END_OF_QUERY reference: default */
