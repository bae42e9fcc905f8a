/* START_OF_QUERY reference: default */

WITH
CTE_MHKPVDPW_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[CAST(ARRAY[3, 1] AS ARRAY(BIGINT)), CAST(ARRAY[2] AS ARRAY(BIGINT))] AS ARRAY(ARRAY(BIGINT))))
            
            AS t1("XS")
        )



), 
CTE_MHKPVDPW_1 AS (
SELECT
	CAST("XS" AS ARRAY(BIGINT)) AS "XS"
FROM CTE_MHKPVDPW_0

)

/*
reference = default [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
"XS"
FROM CTE_MHKPVDPW_1

/* END_OF_QUERY reference: default */
