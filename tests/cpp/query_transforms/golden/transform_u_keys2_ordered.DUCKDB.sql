/* START_OF_QUERY reference: ref */

WITH
CTE_QT49XQWX_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM (VALUES (1, 7, [{'a.1': 1, 'b:c': {'d': 10}}, {'a.1': 2, 'b:c': {'d': 20}}, {'a.1': 3, 'b:c': NULL}, {'a.1': 4, 'b:c': {'d': 40}}, {'a.1': NULL, 'b:c': {'d': 50}}]), (2, 8, []), (3, 9, NULL)) AS t("k.a/b", "v:@#", "arr.x"))
                AS t2
            )



), 
CTE_QT49XQWX_1 AS (
SELECT
	CAST("arr.x" AS ROW("a.1" BIGINT, "b:c" ROW("d" BIGINT))[]) AS "arr.x", 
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
UNNEST("arr.x", max_depth := 2)
FROM "CTE_ROWS_t:u"

),
TRANSFORMATION AS (
SELECT "a.1" * 10 AS "x.y", "b:c" AS "n:1", "k.a/b", "v:@#", "ROW_OF_T:U" FROM "CTE_SOURCE_t:u"
),
PACKING AS (
SELECT
"ROW_OF_T:U", 
ARRAY_SLICE(
ARRAY_AGG(
STRUCT_PACK("x.y" := "x.y", "n:1" := "n:1")
ORDER BY "x.y" DESC NULLS LAST
),
1 + 1,
1 + 2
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
