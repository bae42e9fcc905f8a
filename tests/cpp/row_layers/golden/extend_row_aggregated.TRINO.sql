/* START_OF_QUERY reference: extend_row_aggregated */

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
base_aggregation AS (
    /* CORVEX START (ext) */ SELECT * FROM totals /* CORVEX END (ext) */
)
SELECT

	previous_layer."k.a/b", 
CAST(ROW(
	previous_layer."r:#"."id",
	previous_layer."r:#"."pr.ice",
	base_aggregation."total") AS ROW(id BIGINT, "pr.ice" BIGINT, total BIGINT)) AS "ext"
FROM CTE_AQYE1KBT_1 AS previous_layer
LEFT JOIN base_aggregation ON previous_layer."r:#"."id" = base_aggregation."cust/id"
)

/*
reference = extend_row_aggregated [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "ext"
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_row_aggregated */
