/* START_OF_QUERY reference: default */

WITH
CTE_2Z5ZM6MJ_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[CAST(ROW(1, 2) AS ROW(field_1 BIGINT, field_2 BIGINT)), CAST(ROW(3, 5) AS ROW(field_1 BIGINT, field_2 BIGINT))] AS ARRAY(ROW(field_1 BIGINT, field_2 BIGINT))))
            
            AS t1("X", "Y")
        )



), 
CTE_2Z5ZM6MJ_1 AS (
SELECT
	CAST("X" AS BIGINT) AS "X", 
	CAST("Y" AS BIGINT) AS "Y"
FROM CTE_2Z5ZM6MJ_0

), 
CTE_2Z5ZM6MJ_2 AS (
SELECT
	CAST("X" * 10 AS BIGINT) AS "R", 
	CAST("Y" * 10 AS BIGINT) AS "V", 
	"X"
FROM CTE_2Z5ZM6MJ_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X", "R", "V"
FROM CTE_2Z5ZM6MJ_2
ORDER BY

"X"

/* END_OF_QUERY reference: default */
