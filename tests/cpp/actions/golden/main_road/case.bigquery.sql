/* START_OF_QUERY reference: default */

WITH
CTE_AJM56KXD_0 AS (


(
            
                SELECT * FROM UNNEST(CAST(ARRAY[1, 3] AS ARRAY<INT64>)) AS `X`
            
        )



), 
CTE_AJM56KXD_1 AS (
SELECT
	CAST(`X` AS INT64) AS `X`
FROM CTE_AJM56KXD_0

), 
CTE_AJM56KXD_2 AS (
SELECT
	
            CASE
                WHEN 
            
                (`X` > 2)
            
         THEN 'big' 
                ELSE 'small'
            END
         AS `SIZE`, 
	`X`
FROM CTE_AJM56KXD_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`X`, `SIZE`
FROM CTE_AJM56KXD_2
ORDER BY

`X`

/* END_OF_QUERY reference: default */
