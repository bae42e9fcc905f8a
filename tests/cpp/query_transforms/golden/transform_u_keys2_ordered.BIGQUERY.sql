/* START_OF_QUERY reference: ref */

WITH
CTE_QT49XQWX_0 AS (


(
                SELECT t2.`k.a/b`, t2.`v:@#`, t2.`arr.x`
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_QT49XQWX_1 AS (
SELECT
	CAST(`arr.x` AS ARRAY<STRUCT<`a.1` INT64, `b:c` STRUCT<d INT64>>>) AS `arr.x`, 
	CAST(`k.a/b` AS INT64) AS `k.a/b`, 
	CAST(`v:@#` AS INT64) AS `v:@#`
FROM CTE_QT49XQWX_0

), 

CTE_QT49XQWX_2 AS (

WITH
`CTE_ROWS_t:u` AS (
SELECT *, ROW_NUMBER() OVER (ORDER BY TO_JSON_STRING(`k.a/b`), TO_JSON_STRING(`v:@#`)) AS `ROW_OF_T:U`
FROM CTE_QT49XQWX_1
),
`CTE_SOURCE_t:u` AS (
SELECT
`k.a/b`, `v:@#`, `ROW_OF_T:U`, 
st.`a.1` AS `a.1`, st.`b:c` AS `b:c`
FROM `CTE_ROWS_t:u`, UNNEST(`arr.x`) AS st

),
TRANSFORMATION AS (
SELECT `a.1` * 10 AS `x.y`, `b:c` AS `n:1`, `k.a/b`, `v:@#`, `ROW_OF_T:U` FROM `CTE_SOURCE_t:u`
),
PACKING AS (
SELECT
`ROW_OF_T:U`, 
ARRAY_SLICE(
ARRAY_AGG(
STRUCT(`x.y` AS `x.y`, `n:1` AS `n:1`)
ORDER BY `x.y` DESC NULLS LAST
),
1,
1 + 2 - 1
) AS `t:u`
FROM TRANSFORMATION
GROUP BY `ROW_OF_T:U`
)
SELECT

s.`k.a/b`, s.`v:@#`, 
COALESCE(p.`t:u`, ARRAY[]) AS `t:u`
FROM `CTE_ROWS_t:u` s
LEFT JOIN PACKING p ON p.`ROW_OF_T:U` = s.`ROW_OF_T:U`
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`k.a/b`, `v:@#`, `t:u`
FROM CTE_QT49XQWX_2

/* END_OF_QUERY reference: ref */
