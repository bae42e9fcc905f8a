/* START_OF_QUERY reference: default */

WITH
CTE_25K22QT1_0 AS (
SELECT
	"UNNAMED_TWS9FRFE"."A" AS "A",
	"UNNAMED_2KA6R3Y8"."B" AS "B",
	"NAME_QUERY".final_row AS "NAME",
	CAST(NULL AS STRUCT<a BIGINT, b BIGINT, name STRUCT<name VARCHAR, id BIGINT>>) AS "EXTERNAL_WITH_BINDINGS_263NWKJ8"
FROM (/* START_OF_QUERY reference: rewrite_table */

WITH
CTE_PDUXC995_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(make_array(2))
            
            
            AS t1("A")
        )



), 
CTE_PDUXC995_1 AS (
SELECT
	CAST("A" AS BIGINT) AS "A"
FROM CTE_PDUXC995_0

)

/*
reference = rewrite_table [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
"A"
FROM CTE_PDUXC995_1

/* END_OF_QUERY reference: rewrite_table */) AS "UNNAMED_TWS9FRFE"
CROSS JOIN (/* START_OF_QUERY reference: rewrite_table */

WITH
CTE_2RVYF4KH_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(make_array(10))
            
            
            AS t1("B")
        )



), 
CTE_2RVYF4KH_1 AS (
SELECT
	CAST("B" AS BIGINT) AS "B"
FROM CTE_2RVYF4KH_0

)

/*
reference = rewrite_table [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
"B"
FROM CTE_2RVYF4KH_1

/* END_OF_QUERY reference: rewrite_table */) AS "UNNAMED_2KA6R3Y8"
LEFT JOIN (
                SELECT *, ROW(name,id) AS final_row FROM (SELECT CAST(NAME AS VARCHAR) AS NAME, CAST(ID AS BIGINT) AS ID FROM (VALUES ('one', '1'), ('two', '2')) AS _source(NAME, ID))
            ) AS "NAME_QUERY" ON ("NAME_QUERY"."ID"="UNNAMED_TWS9FRFE"."A")
), 
CTE_25K22QT1_1 AS (
SELECT
	CAST("A" AS BIGINT) AS "A", 
	CAST("B" AS BIGINT) AS "B", 
	CAST("NAME" AS STRUCT<name VARCHAR, id BIGINT>) AS "NAME"
FROM CTE_25K22QT1_0

), 
CTE_25K22QT1_2 AS (
SELECT
	CAST("A" + "B" AS BIGINT) AS "TOTAL", 
	"A", 
	"B", 
	"NAME"
FROM CTE_25K22QT1_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"A", "B", "TOTAL", "NAME"
FROM CTE_25K22QT1_2

/* END_OF_QUERY reference: default */
