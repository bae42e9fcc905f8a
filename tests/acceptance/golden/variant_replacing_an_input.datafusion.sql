/* START_OF_QUERY reference: default */

WITH
CTE_VP6Q1RCJ_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(UNNEST(make_array(NAMED_STRUCT('field_1', 1, 'field_2', 11), NAMED_STRUCT('field_1', 2, 'field_2', 12))))
            
            
            AS t1("X", "Y")
        )



), 
CTE_VP6Q1RCJ_1 AS (
SELECT
	CAST("X" AS BIGINT) AS "X", 
	CAST("Y" AS BIGINT) AS "Y"
FROM CTE_VP6Q1RCJ_0

), 
CTE_VP6Q1RCJ_2 AS (
SELECT
	CAST(CAST("X" + 1 AS BIGINT) * 2 AS BIGINT) AS "F", 
	CAST(CAST("Y" + 1 AS BIGINT) * 2 AS BIGINT) AS "W", 
	"X"
FROM CTE_VP6Q1RCJ_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X", "F", "W"
FROM CTE_VP6Q1RCJ_2
ORDER BY

"X"

/* END_OF_QUERY reference: default */
