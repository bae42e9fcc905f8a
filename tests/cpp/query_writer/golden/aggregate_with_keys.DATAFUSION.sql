/* START_OF_QUERY reference: aggregate_with_keys */

WITH
CTE_BYJSU783_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#"
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 
CTE_BYJSU783_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_BYJSU783_0

), 
CTE_BYJSU783_2 AS (
SELECT
	("k.a/b" % 2) AS "g", 
	"v:@#"
FROM CTE_BYJSU783_1

), 

    CTE_BYJSU783_3 AS (
WITH AGGREGATION AS (
SELECT

"g", 
(
	CAST(SUM("v:@#") AS BIGINT)
) AS "total"
FROM CTE_BYJSU783_2

GROUP BY

"g"

)
SELECT

"g", "total"
FROM AGGREGATION
)

/*
reference = aggregate_with_keys [final layer=4]
CteTypeEnum.FINAL
*/

SELECT
"g", "total"
FROM CTE_BYJSU783_3
ORDER BY

"g"

/* END_OF_QUERY reference: aggregate_with_keys */
