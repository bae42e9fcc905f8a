/* START_OF_QUERY reference: default */

WITH
CTE_GE3M336K_0 AS (


(
                SELECT `CUSTOMER_ID` as `CUSTOMER_ID`, `NAME` as `NAME`, `SCORE` as `SCORE`
                FROM `CUSTOMERS`
            )



), 
CTE_GE3M336K_1 AS (
SELECT
	CAST(`CUSTOMER_ID` AS INT64) AS `CUSTOMER_ID`, 
	CAST(`NAME` AS STRING) AS `NAME`, 
	CAST(`SCORE` AS INT64) AS `SCORE`
FROM CTE_GE3M336K_0

), 
CTE_GE3M336K_2 AS (
SELECT
	`CUSTOMER_ID`, 
	`NAME`, 
	`SCORE`
FROM CTE_GE3M336K_1
WHERE 
    
            
                (`CUSTOMER_ID` > 1)
            
        
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`CUSTOMER_ID`, `NAME`, `SCORE`
FROM CTE_GE3M336K_2
ORDER BY

`SCORE`
 DESC
 NULLS LAST



LIMIT 3
OFFSET 1

/* END_OF_QUERY reference: default */
