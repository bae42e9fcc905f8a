/* START_OF_QUERY reference: default */

WITH
CTE_235MJZ1G_0 AS (


(
            
                SELECT field_1 as `K`, field_2 as `V` FROM (SELECT * FROM UNNEST(CAST(ARRAY[CAST(STRUCT('a', 1) AS STRUCT<field_1 STRING, field_2 INT64>), CAST(STRUCT('b', 2) AS STRUCT<field_1 STRING, field_2 INT64>), CAST(STRUCT('a', 3) AS STRUCT<field_1 STRING, field_2 INT64>)] AS ARRAY<STRUCT<field_1 STRING, field_2 INT64>>)))
            
        )



), 
CTE_235MJZ1G_1 AS (
SELECT
	CAST(`K` AS STRING) AS `K`, 
	CAST(`V` AS INT64) AS `V`
FROM CTE_235MJZ1G_0

), 

    CTE_235MJZ1G_2 AS (
WITH AGGREGATION AS (
SELECT

`K`, 
(
	CAST(SUM(`V`) AS INT64)
) AS `TOTAL`
FROM CTE_235MJZ1G_1

GROUP BY

`K`

)
SELECT

`K`, `TOTAL`
FROM AGGREGATION
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`K`, `TOTAL`
FROM CTE_235MJZ1G_2
ORDER BY

`K`

/* END_OF_QUERY reference: default */
