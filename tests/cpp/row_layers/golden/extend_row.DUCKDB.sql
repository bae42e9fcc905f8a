/* START_OF_QUERY reference: extend_row */

WITH
CTE_AQYE1KBT_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM (VALUES (1, {'id': 10, 'pr.ice': 5}, [{'id': 1, 'pr.ice': 10}, NULL, {'id': 3, 'pr.ice': NULL}, {'id': 4, 'pr.ice': 40}, {'id': 5, 'pr.ice': 50}, {'id': 6, 'pr.ice': 60}, {'id': 7, 'pr.ice': 70}, {'id': 8, 'pr.ice': 80}, {'id': 9, 'pr.ice': 90}], [{'ID': 1, 'x/1': 'a'}, {'ID': 2, 'x/1': 'b'}, {'ID': 3, 'x/1': 'c'}], [{'id': 3, 'y:2': 30}, {'id': 1, 'y:2': 10}], [{'Id': 1, 'z#3': true}]), (2, {'id': 20, 'pr.ice': NULL}, [], [], [{'id': 1, 'y:2': 11}], []), (3, NULL, NULL, NULL, NULL, NULL)) AS t("k.a/b", "r:#", "items/#", "a.1", "a.2", "a.3"))
                AS t2
            )



), 
CTE_AQYE1KBT_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("r:#" AS ROW("id" BIGINT, "pr.ice" BIGINT)) AS "r:#"
FROM CTE_AQYE1KBT_0

), 

CTE_AQYE1KBT_2 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */
    SELECT o."k.a/b" AS "k.a/b", o."ID" AS "ID", o."PR.ICE" AS "PR.ICE", o."PR.ICE" + 1 AS "margin"
    FROM (
    SELECT
    previous_layer."k.a/b", 

    previous_layer."r:#"."id" AS "ID",

    previous_layer."r:#"."pr.ice" AS "PR.ICE"

    FROM CTE_AQYE1KBT_1 AS previous_layer) AS o
)
SELECT

	"k.a/b" AS "k.a/b", 
CAST(
ROW(

	"ID",
	"PR.ICE",
	"margin"
) AS ROW("id" BIGINT, "pr.ice" BIGINT, "margin" BIGINT)
) AS "ext"
FROM base_other_key
)

/*
reference = extend_row [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "ext"
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_row */
