/* START_OF_QUERY reference: ref */

WITH
CTE_QT49XQWX_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_QT49XQWX_1 AS (
SELECT
	CAST("arr.x" AS ARRAY(ROW("a.1" BIGINT, "b:c" ROW(d BIGINT)))) AS "arr.x", 
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_QT49XQWX_0

), 

CTE_QT49XQWX_2 AS (

WITH
"CTE_ROWS_t:u" AS (
SELECT *, ROW_NUMBER() OVER (ORDER BY "k.a/b", "v:@#") AS "ROW_OF_T:U"
FROM CTE_QT49XQWX_1
),
"CTE_SOURCE_t:u" AS (
SELECT
"k.a/b", "v:@#", "ROW_OF_T:U", 
t.*
FROM "CTE_ROWS_t:u"
CROSS JOIN UNNEST("arr.x") AS t

),
TRANSFORMATION AS (
SELECT "a.1" * 10 AS "x.y", "b:c" AS "n:1", "k.a/b", "v:@#", "ROW_OF_T:U" FROM "CTE_SOURCE_t:u"
),
PACKING AS (
SELECT
"ROW_OF_T:U", 
SLICE(
ARRAY_AGG(
CAST(ROW("x.y", "n:1") AS ROW("x.y" BIGINT, "n:1" ROW(d BIGINT)))
ORDER BY "x.y" DESC NULLS LAST
),
1 + 1,
2
) AS "t:u"
FROM TRANSFORMATION
GROUP BY "ROW_OF_T:U"
)
SELECT

s."k.a/b", s."v:@#", 
COALESCE(p."t:u", ARRAY[]) AS "t:u"
FROM "CTE_ROWS_t:u" s
LEFT JOIN PACKING p ON p."ROW_OF_T:U" = s."ROW_OF_T:U"
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "v:@#", "t:u"
FROM CTE_QT49XQWX_2

/* END_OF_QUERY reference: ref */
