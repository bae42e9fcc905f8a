/* START_OF_QUERY reference: default */

WITH
CTE_3YHYXPZ1_0 AS (


(
            
                SELECT UNNEST(CAST(ARRAY[1, 2] AS BIGINT[])) AS "A"
            
        )



), 
CTE_3YHYXPZ1_1 AS (
SELECT
	CAST("A" AS BIGINT) AS "A", 
	'V' AS "LABEL"
FROM CTE_3YHYXPZ1_0

), 
CTE_3YHYXPZ1_2 AS (
SELECT
	CAST("A" + 41 AS BIGINT) AS "V", 
	"A", 
	"LABEL"
FROM CTE_3YHYXPZ1_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"A", "V", "LABEL"
FROM CTE_3YHYXPZ1_2
ORDER BY

"A"

/* END_OF_QUERY reference: default */
