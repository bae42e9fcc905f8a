/* START_OF_QUERY reference: default */

WITH
CTE_3ZEJRYAD_0 AS (
SELECT
	CAST(ROUND(0.25, 3) AS DECIMAL(18, 3)) AS "RATE", 
	UPPER('a') AS "UP"


), 
CTE_3ZEJRYAD_1 AS (
SELECT
	CAST("RATE" * 4 AS DECIMAL(38,3)) AS "R4", 
	"RATE", 
	"UP"
FROM CTE_3ZEJRYAD_0

)

/*
reference = default [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
"RATE", "R4", "UP"
FROM CTE_3ZEJRYAD_1

/* END_OF_QUERY reference: default */
