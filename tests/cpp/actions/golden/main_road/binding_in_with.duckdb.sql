/* START_OF_QUERY reference: default */

WITH
CTE_2R888Z5N_0 AS (


(
            
                SELECT UNNEST(CAST(ARRAY[3] AS BIGINT[])) AS "X"
            
        )



), 
CTE_2R888Z5N_1 AS (
SELECT
	CAST("X" AS BIGINT) AS "X"
FROM CTE_2R888Z5N_0

), 
CTE_2R888Z5N_2 AS (
SELECT
	CAST("X" + 1 AS BIGINT) AS "Y", 
	"X"
FROM CTE_2R888Z5N_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X", "Y"
FROM CTE_2R888Z5N_2

/* END_OF_QUERY reference: default */
