/* START_OF_QUERY reference: default */

WITH
CTE_T9J89GX9_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[2, 1] AS ARRAY(BIGINT)))
            
            AS t1("A")
        )



), 
CTE_T9J89GX9_1 AS (
SELECT
	CAST("A" AS BIGINT) AS "A"
FROM CTE_T9J89GX9_0

), 
CTE_T9J89GX9_2 AS (
SELECT
	CAST("A" * 10 AS BIGINT) AS "P", 
	"A"
FROM CTE_T9J89GX9_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"A", "P"
FROM CTE_T9J89GX9_2
ORDER BY

"P"

/* END_OF_QUERY reference: default */
