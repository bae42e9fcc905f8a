/* START_OF_QUERY reference: default */

WITH
CTE_R43W39VJ_0 AS (


(
            
                SELECT * FROM UNNEST(CAST(ARRAY[2, 1] AS ARRAY<INT64>)) AS `A_5C62E091`
            
        )



), 
CTE_R43W39VJ_1 AS (
SELECT
	CAST(`A_5C62E091` AS INT64) AS `A_5C62E091`
FROM CTE_R43W39VJ_0

), 
CTE_R43W39VJ_2 AS (
SELECT
	CAST(`A_5C62E091` * 10 AS INT64) AS `P`
FROM CTE_R43W39VJ_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`P`
FROM CTE_R43W39VJ_2
ORDER BY

`P`

/* END_OF_QUERY reference: default */
