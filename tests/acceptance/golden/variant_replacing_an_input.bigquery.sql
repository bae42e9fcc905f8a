/* START_OF_QUERY reference: default */

WITH
CTE_VP6Q1RCJ_0 AS (


(
            
                SELECT field_1 as `X`, field_2 as `Y` FROM (SELECT * FROM UNNEST(CAST(ARRAY[CAST(STRUCT(1, 11) AS STRUCT<field_1 INT64, field_2 INT64>), CAST(STRUCT(2, 12) AS STRUCT<field_1 INT64, field_2 INT64>)] AS ARRAY<STRUCT<field_1 INT64, field_2 INT64>>)))
            
        )



), 
CTE_VP6Q1RCJ_1 AS (
SELECT
	CAST(`X` AS INT64) AS `X`, 
	CAST(`Y` AS INT64) AS `Y`
FROM CTE_VP6Q1RCJ_0

), 
CTE_VP6Q1RCJ_2 AS (
SELECT
	CAST(CAST(`X` + 1 AS INT64) * 2 AS INT64) AS `F`, 
	CAST(CAST(`Y` + 1 AS INT64) * 2 AS INT64) AS `W`, 
	`X`
FROM CTE_VP6Q1RCJ_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`X`, `F`, `W`
FROM CTE_VP6Q1RCJ_2
ORDER BY

`X`

/* END_OF_QUERY reference: default */
