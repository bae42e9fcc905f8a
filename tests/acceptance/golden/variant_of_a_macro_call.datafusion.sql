/* START_OF_QUERY reference: default */

WITH
CTE_2Z5ZM6MJ_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(UNNEST(make_array(NAMED_STRUCT('field_1', 1, 'field_2', 2), NAMED_STRUCT('field_1', 3, 'field_2', 5))))
            
            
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
