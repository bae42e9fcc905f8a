/* START_OF_QUERY reference: default */

WITH
CTE_228HPF8P_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(make_array(3, 1, 4, 1, 5))
            
            
            AS t1("X")
        )



), 
CTE_228HPF8P_1 AS (
SELECT
	CAST("X" AS BIGINT) AS "X"
FROM CTE_228HPF8P_0

), 
CTE_228HPF8P_2 AS (
SELECT
	CAST("X" * 10 AS BIGINT) AS "Y", 
	"X"
FROM CTE_228HPF8P_1
WHERE 
    
            
                ("X" > 1)
            
        
)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X", "Y"
FROM CTE_228HPF8P_2
ORDER BY

"X"
 DESC




LIMIT 2
OFFSET 1

/* END_OF_QUERY reference: default */
