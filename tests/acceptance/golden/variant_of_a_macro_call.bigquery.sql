/* START_OF_QUERY reference: default */

WITH
CTE_2Z5ZM6MJ_0 AS (


(
            
                SELECT field_1 as `X`, field_2 as `Y` FROM (SELECT * FROM UNNEST(CAST(ARRAY[CAST(STRUCT(1, 2) AS STRUCT<field_1 INT64, field_2 INT64>), CAST(STRUCT(3, 5) AS STRUCT<field_1 INT64, field_2 INT64>)] AS ARRAY<STRUCT<field_1 INT64, field_2 INT64>>)))
            
        )



), 
CTE_2Z5ZM6MJ_1 AS (
SELECT
	CAST(`X` AS INT64) AS `X`, 
	CAST(`Y` AS INT64) AS `Y`
FROM CTE_2Z5ZM6MJ_0

), 
CTE_2Z5ZM6MJ_2 AS (
SELECT
	CAST(`X` * 10 AS INT64) AS `R`, 
	CAST(`Y` * 10 AS INT64) AS `V`, 
	`X`
FROM CTE_2Z5ZM6MJ_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`X`, `R`, `V`
FROM CTE_2Z5ZM6MJ_2
ORDER BY

`X`

/* END_OF_QUERY reference: default */
