/* START_OF_QUERY reference: extend_row_binding */

WITH
CTE_AQYE1KBT_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM row_layer_fixture)
                AS t2
            )



), 
CTE_AQYE1KBT_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("r:#" AS ROW(id BIGINT, "pr.ice" BIGINT)) AS "r:#"
FROM CTE_AQYE1KBT_0

), 

CTE_AQYE1KBT_2 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */
    SELECT o."k.a/b" AS "k.a/b", o."cust/id" AS "cust/id", o."PR.ICE" AS "PR.ICE", o."PR.ICE" + 1 AS "margin"
    FROM (
    SELECT
    previous_layer."k.a/b", 

    previous_layer."r:#"."id" AS "cust/id",

    previous_layer."r:#"."pr.ice" AS "PR.ICE"

    FROM CTE_AQYE1KBT_1 AS previous_layer) AS o
)
SELECT

	"k.a/b" AS "k.a/b", 
CAST(
ROW(

	"cust/id",
	"PR.ICE",
	"margin"
) AS ROW(id BIGINT, "pr.ice" BIGINT, "m/1" BIGINT)
) AS "ext"
FROM base_other_key
)

/*
reference = extend_row_binding [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "ext"
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_row_binding */
