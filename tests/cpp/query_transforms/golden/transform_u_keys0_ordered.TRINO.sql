/* START_OF_QUERY reference: ref */

WITH
CTE_2D3RSBR6_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_2D3RSBR6_1 AS (
SELECT
	CAST("arr.x" AS ARRAY(ROW("a.1" BIGINT, "b:c" ROW(d BIGINT)))) AS "arr.x"
FROM CTE_2D3RSBR6_0

), 

CTE_2D3RSBR6_2 AS (

WITH
"CTE_SOURCE_t:u" AS (
SELECT

t.*
FROM CTE_2D3RSBR6_1
CROSS JOIN UNNEST("arr.x") AS t

),
TRANSFORMATION AS (
SELECT "a.1" * 10 AS "x.y", "b:c" AS "n:1" FROM "CTE_SOURCE_t:u"
)
SELECT

SLICE(
ARRAY_AGG(
CAST(ROW("x.y", "n:1") AS ROW("x.y" BIGINT, "n:1" ROW(d BIGINT)))
ORDER BY "x.y" DESC NULLS LAST
),
1 + 1,
2
) AS "t:u"
FROM TRANSFORMATION
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"t:u"
FROM CTE_2D3RSBR6_2

/* END_OF_QUERY reference: ref */
