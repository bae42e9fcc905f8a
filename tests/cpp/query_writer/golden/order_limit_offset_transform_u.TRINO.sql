/* START_OF_QUERY reference: order_limit_offset_transform_u */

WITH
CTE_279WV1Y9_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#"
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 
CTE_279WV1Y9_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_279WV1Y9_0

), 
CTE_279WV1Y9_2 AS (
SELECT
	CAST("v:@#" + 1 AS BIGINT) AS "s", 
	"k.a/b"
FROM CTE_279WV1Y9_1
WHERE 
    
            
                ("v:@#" > 10)
            
        
)

/*
reference = order_limit_offset_transform_u [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "s"
FROM CTE_279WV1Y9_2
ORDER BY

"s"
 DESC
 NULLS LAST

/* END_OF_QUERY reference: order_limit_offset_transform_u */
