/* START_OF_QUERY reference: default */

WITH
CTE_2PPWSSEB_0 AS (


(
                SELECT t2."S", t2."N"
                FROM (SELECT CAST(S AS VARCHAR) AS S, CAST(N AS BIGINT) AS N FROM (VALUES ('a--b', '1'), ('c /* d', '2'), ('e */ f -- g', '3')) AS _source(S, N))
                AS t2
            )



), 
CTE_2PPWSSEB_1 AS (
SELECT
	CAST("N" AS BIGINT) AS "N", 
	CAST("S" AS VARCHAR) AS "S"
FROM CTE_2PPWSSEB_0

)

/*
reference = default [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
"S", "N"
FROM CTE_2PPWSSEB_1
ORDER BY

"N"

/* END_OF_QUERY reference: default */
