/* START_OF_QUERY reference: default */

WITH
CTE_25K22QT1_0 AS (
SELECT
	`UNNAMED_TWS9FRFE`.`A` AS `A`,
	`UNNAMED_2KA6R3Y8`.`B` AS `B`,
	`NAME_QUERY`.final_row AS `NAME`,
	CAST(NULL AS STRUCT<a INT64, b INT64, name STRUCT<name STRING, id INT64>>) AS `EXTERNAL_WITH_BINDINGS_263NWKJ8`
FROM (/* START_OF_QUERY reference: rewrite_table */

WITH
CTE_PDUXC995_0 AS (


(
            
                SELECT * FROM UNNEST(CAST(ARRAY[2] AS ARRAY<INT64>)) AS `A`
            
        )



), 
CTE_PDUXC995_1 AS (
SELECT
	CAST(`A` AS INT64) AS `A`
FROM CTE_PDUXC995_0

)

/*
reference = rewrite_table [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
`A`
FROM CTE_PDUXC995_1

/* END_OF_QUERY reference: rewrite_table */) AS `UNNAMED_TWS9FRFE`
CROSS JOIN (/* START_OF_QUERY reference: rewrite_table */

WITH
CTE_2RVYF4KH_0 AS (


(
            
                SELECT * FROM UNNEST(CAST(ARRAY[10] AS ARRAY<INT64>)) AS `B`
            
        )



), 
CTE_2RVYF4KH_1 AS (
SELECT
	CAST(`B` AS INT64) AS `B`
FROM CTE_2RVYF4KH_0

)

/*
reference = rewrite_table [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
`B`
FROM CTE_2RVYF4KH_1

/* END_OF_QUERY reference: rewrite_table */) AS `UNNAMED_2KA6R3Y8`
LEFT JOIN (
                SELECT AS STRUCT *, STRUCT(name,id) AS final_row FROM (SELECT AS STRUCT NAME, ID FROM UNNEST(CAST([STRUCT('one', '1'), STRUCT('two', '2')] AS ARRAY<STRUCT<NAME STRING, ID INT64>>)))
            ) AS `NAME_QUERY` ON (`NAME_QUERY`.`ID`=`UNNAMED_TWS9FRFE`.`A`)
), 
CTE_25K22QT1_1 AS (
SELECT
	CAST(`A` AS INT64) AS `A`, 
	CAST(`B` AS INT64) AS `B`, 
	CAST(`NAME` AS STRUCT<name STRING, id INT64>) AS `NAME`
FROM CTE_25K22QT1_0

), 
CTE_25K22QT1_2 AS (
SELECT
	CAST(`A` + `B` AS INT64) AS `TOTAL`, 
	`A`, 
	`B`, 
	`NAME`
FROM CTE_25K22QT1_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`A`, `B`, `TOTAL`, `NAME`
FROM CTE_25K22QT1_2

/* END_OF_QUERY reference: default */
