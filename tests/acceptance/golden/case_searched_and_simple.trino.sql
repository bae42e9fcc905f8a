/* START_OF_QUERY reference: default */

WITH
CTE_22KCYND7_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[1, 3, 5] AS ARRAY(BIGINT)))
            
            AS t1("X")
        )



), 
CTE_22KCYND7_1 AS (
SELECT
	CAST("X" AS BIGINT) AS "X"
FROM CTE_22KCYND7_0

), 
CTE_22KCYND7_2 AS (
SELECT
	
            CASE
                WHEN 
            
                ("X" > 2)
            
         THEN 'big' 
                ELSE 'small'
            END
         AS "A", 
	
            CASE
                WHEN 

    
        ("X" = 1)
    
 THEN 'one' 
                
            END
         AS "B", 
	
            CASE "X"
                
                WHEN 1 THEN 'one'
                
                WHEN 3 THEN 'three'
                
                ELSE 'other'
            END
         AS "C", 
	
            CASE "X"
                
                WHEN 3 THEN 'three'
                
                
            END
         AS "D", 
	"X"
FROM CTE_22KCYND7_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X", "A", "B", "C", "D"
FROM CTE_22KCYND7_2
ORDER BY

"X"

/* END_OF_QUERY reference: default */
