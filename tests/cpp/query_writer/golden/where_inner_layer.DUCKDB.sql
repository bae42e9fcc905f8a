/* START_OF_QUERY reference: where_inner_layer */

WITH
CTE_3PZ1RQ6V_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#"
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 
CTE_3PZ1RQ6V_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_3PZ1RQ6V_0

), 
CTE_3PZ1RQ6V_2 AS (
SELECT
	CAST(CAST("v:@#" + 1 AS BIGINT) * 2 AS BIGINT) AS "t", 
	"k.a/b"
FROM CTE_3PZ1RQ6V_1
WHERE 
    
            
                ("v:@#" > 10)
            
        
)

/*
reference = where_inner_layer [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "t"
FROM CTE_3PZ1RQ6V_2

/* END_OF_QUERY reference: where_inner_layer */
