/* START_OF_QUERY reference: extend_array */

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
	CAST("items/#" AS ROW("id" BIGINT, "pr.ice" BIGINT)[]) AS "items/#", 
	CAST("k.a/b" AS BIGINT) AS "k.a/b"
FROM CTE_AQYE1KBT_0

), 

CTE_AQYE1KBT_2 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */
    SELECT o."UNIQUE_ID_XXX" AS "UNIQUE_ID_XXX", o."ORDINALITY_NUMBER_XXX" AS "ORDINALITY_NUMBER_XXX", o."k.a/b" AS "k.a/b", o."ID" AS "ID", o."PR.ICE" AS "PR.ICE", o."PR.ICE" + 1 AS "margin"
    FROM (
    WITH
    base2 AS (
    SELECT
    ROW_NUMBER() OVER () AS "UNIQUE_ID_XXX",
    "k.a/b", 
    "items/#"
    FROM CTE_AQYE1KBT_1
    )
    SELECT
    base2."UNIQUE_ID_XXX",
    CASE WHEN base2."items/#" IS NULL THEN NULL ELSE COALESCE(t.ordinality_num, 0) END AS "ORDINALITY_NUMBER_XXX",
    base2."k.a/b", 

    t.element."id" AS "ID",t.element."pr.ice" AS "PR.ICE"
    FROM base2
    LEFT JOIN UNNEST(base2."items/#") WITH ORDINALITY AS t(element, ordinality_num) ON TRUE) AS o
)
SELECT
"UNIQUE_ID_XXX",

	ANY_VALUE("k.a/b") AS "k.a/b", 
CASE WHEN COUNT("ORDINALITY_NUMBER_XXX") = 0 THEN NULL ELSE COALESCE(
CAST(
ARRAY_AGG(
ROW(
	"ID",
	"PR.ICE",
	"margin")
ORDER BY "ORDINALITY_NUMBER_XXX"
) FILTER (WHERE "ORDINALITY_NUMBER_XXX" > 0)
AS ROW("id" BIGINT, "pr.ice" BIGINT, "margin" BIGINT)[]
),
CAST([] AS ROW("id" BIGINT, "pr.ice" BIGINT, "margin" BIGINT)[])
) END
AS "ext"
FROM base_other_key
GROUP BY "UNIQUE_ID_XXX"
)

/*
reference = extend_array [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "ext"
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_array */
