/* START_OF_QUERY reference: ref */

WITH
CTE_2D3RSBR6_0 AS (


(
                SELECT t2.`k.a/b`, t2.`v:@#`, t2.`arr.x`
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_2D3RSBR6_1 AS (
SELECT
	CAST(`arr.x` AS ARRAY<STRUCT<`a.1` INT64, `b:c` STRUCT<d INT64>>>) AS `arr.x`
FROM CTE_2D3RSBR6_0

), 

CTE_2D3RSBR6_2 AS (

WITH
`CTE_SOURCE_t:u` AS (
SELECT

st.`a.1` AS `a.1`, st.`b:c` AS `b:c`
FROM CTE_2D3RSBR6_1, UNNEST(`arr.x`) AS st

),
TRANSFORMATION AS (
SELECT `a.1` * 10 AS `x.y`, `b:c` AS `n:1` FROM `CTE_SOURCE_t:u`
)
SELECT

ARRAY_SLICE(
ARRAY_AGG(
STRUCT(`x.y` AS `x.y`, `n:1` AS `n:1`)
ORDER BY `x.y` DESC NULLS LAST
),
1,
1 + 2 - 1
) AS `t:u`
FROM TRANSFORMATION
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`t:u`
FROM CTE_2D3RSBR6_2

/* END_OF_QUERY reference: ref */
