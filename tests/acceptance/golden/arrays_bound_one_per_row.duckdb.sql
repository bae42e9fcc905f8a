/* START_OF_QUERY reference: default */

WITH
CTE_MHKPVDPW_0 AS (


(
            
                SELECT UNNEST(CAST(ARRAY[CAST(ARRAY[3, 1] AS BIGINT[]), CAST(ARRAY[2] AS BIGINT[])] AS BIGINT[][])) AS "XS"
            
        )



), 
CTE_MHKPVDPW_1 AS (
SELECT
	CAST("XS" AS BIGINT[]) AS "XS"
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
