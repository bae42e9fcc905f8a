/* START_OF_QUERY reference: default */

WITH
CTE_2PPWSSEB_0 AS (


(
                SELECT t2.`S`, t2.`N`
                FROM (SELECT AS STRUCT S, N FROM UNNEST(CAST([STRUCT('a--b', '1'), STRUCT('c /* d', '2'), STRUCT('e */ f -- g', '3')] AS ARRAY<STRUCT<S STRING, N INT64>>)))
                AS t2
            )



), 
CTE_2PPWSSEB_1 AS (
SELECT
	CAST(`N` AS INT64) AS `N`, 
	CAST(`S` AS STRING) AS `S`
FROM CTE_2PPWSSEB_0

)

/*
reference = default [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
`S`, `N`
FROM CTE_2PPWSSEB_1
ORDER BY

`N`

/* END_OF_QUERY reference: default */
