/* START_OF_QUERY reference: default */

WITH
CTE_MHKPVDPW_0 AS (


(
            
                SELECT bound.bound_value AS `XS` FROM UNNEST([STRUCT(CAST(ARRAY[3, 1] AS ARRAY<INT64>) AS bound_value), STRUCT(CAST(ARRAY[2] AS ARRAY<INT64>) AS bound_value)]) AS bound
            
        )



), 
CTE_MHKPVDPW_1 AS (
SELECT
	CAST(`XS` AS ARRAY<INT64>) AS `XS`
FROM CTE_MHKPVDPW_0

)

/*
reference = default [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
`XS`
FROM CTE_MHKPVDPW_1

/* END_OF_QUERY reference: default */
