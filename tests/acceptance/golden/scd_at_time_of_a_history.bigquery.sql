/* START_OF_QUERY reference: default */

WITH
CTE_KV9PDW5G_0 AS (


(
            
                SELECT bound.bound_value AS `S` FROM UNNEST([STRUCT(CAST(ARRAY[CAST(STRUCT(TIMESTAMP '2023-06-01', 1) AS STRUCT<time_update TIMESTAMP, value INT64>), CAST(STRUCT(TIMESTAMP '2023-09-01', 2) AS STRUCT<time_update TIMESTAMP, value INT64>), CAST(STRUCT(TIMESTAMP '2024-06-01', 3) AS STRUCT<time_update TIMESTAMP, value INT64>)] AS ARRAY<STRUCT<time_update TIMESTAMP, value INT64>>) AS bound_value)]) AS bound
            
        )



), 
CTE_KV9PDW5G_1 AS (
SELECT
	CAST(`S` AS ARRAY<STRUCT<time_update TIMESTAMP, value INT64>>) AS `S`
FROM CTE_KV9PDW5G_0

), 
CTE_KV9PDW5G_2 AS (
SELECT
	(SELECT u.`value` FROM UNNEST(`S`) AS u WHERE TIMESTAMP '2024-01-01' >= u.time_update ORDER BY u.time_update DESC LIMIT 1) AS `X`
FROM CTE_KV9PDW5G_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`X`
FROM CTE_KV9PDW5G_2

/* END_OF_QUERY reference: default */
