/* START_OF_QUERY reference: extend_row */

WITH
CTE_AQYE1KBT_0 AS (


(
                SELECT t2.`k.a/b`, t2.`r:#`, t2.`items/#`, t2.`a.1`, t2.`a.2`, t2.`a.3`
                FROM (SELECT * FROM row_layer_fixture)
                AS t2
            )



), 
CTE_AQYE1KBT_1 AS (
SELECT
	CAST(`k.a/b` AS INT64) AS `k.a/b`, 
	CAST(`r:#` AS STRUCT<id INT64, `pr.ice` INT64>) AS `r:#`
FROM CTE_AQYE1KBT_0

), 

CTE_AQYE1KBT_2 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */
    SELECT o.`k.a/b` AS `k.a/b`, o.`ID` AS `ID`, o.`PR.ICE` AS `PR.ICE`, o.`PR.ICE` + 1 AS `margin`
    FROM (
    SELECT
    previous_layer.`k.a/b`, 

    previous_layer.`r:#`.`id` AS `ID`,

    previous_layer.`r:#`.`pr.ice` AS `PR.ICE`

    FROM CTE_AQYE1KBT_1 AS previous_layer) AS o
)
SELECT

	`k.a/b` AS `k.a/b`, 
CAST(
STRUCT(

	`ID`,
	`PR.ICE`,
	`margin`
) AS STRUCT<id INT64, `pr.ice` INT64, margin INT64>
) AS `ext`
FROM base_other_key
)

/*
reference = extend_row [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`k.a/b`, `ext`
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_row */
