/* START_OF_QUERY reference: aggregate_construct */

WITH
CTE_2ZVRF93M_0 AS (


(
                SELECT t2.`k.a/b`, t2.`v:@#`
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 
CTE_2ZVRF93M_1 AS (
SELECT
	CAST(`v:@#` AS INT64) AS `v:@#`
FROM CTE_2ZVRF93M_0

), 

    CTE_2ZVRF93M_2 AS (
WITH AGGREGATION AS (
SELECT


(
	CAST(SUM(`v:@#`) AS INT64), 
	CAST(COUNT(`v:@#`) AS INT64)
) AS `both`
FROM CTE_2ZVRF93M_1

)
SELECT

`both`
FROM AGGREGATION
)

/*
reference = aggregate_construct [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`both`
FROM CTE_2ZVRF93M_2

/* END_OF_QUERY reference: aggregate_construct */
