/* START_OF_QUERY reference: tc.1 */


            WITH TRANSFORMATION AS (
                WITH
CTE_279WV1Y9_0 AS (


(
                SELECT t2.`k.a/b`, t2.`v:@#`
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 
CTE_279WV1Y9_1 AS (
SELECT
	CAST(`k.a/b` AS INT64) AS `k.a/b`, 
	CAST(`v:@#` AS INT64) AS `v:@#`
FROM CTE_279WV1Y9_0

), 
CTE_279WV1Y9_2 AS (
SELECT
	CAST(`v:@#` + 1 AS INT64) AS `s`, 
	
            
                (`v:@#` > 10)
            
         AS `w`, 
	`k.a/b`
FROM CTE_279WV1Y9_1

)

/*
reference = tc.1 [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`k.a/b`, `s`
FROM CTE_279WV1Y9_2
ORDER BY

`s`
 DESC
 NULLS LAST
            )
            SELECT
                ARRAY_SLICE(
ARRAY_AGG(
STRUCT(`k.a/b` AS `k.a/b`, `s` AS `s`)
ORDER BY `s` DESC NULLS LAST
),
1,
1 + 2 - 1
) AS `tc.1`
            FROM TRANSFORMATION
        

/* END_OF_QUERY reference: tc.1 */
