/* START_OF_QUERY reference: extend_array_aggregated */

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
base_aggregation AS (
    /* CORVEX START (ext) */ SELECT * FROM (VALUES (10, 100), (1, 1000), (4, 4000)) AS a("cust/id", "total") /* CORVEX END (ext) */
),
base2 AS (
SELECT
ROW_NUMBER() OVER () AS "UNIQUE_ID_XXX",
"k.a/b", 
"items/#"
FROM CTE_AQYE1KBT_1
),
expanded AS (
SELECT
base2."UNIQUE_ID_XXX",
CASE WHEN base2."items/#" IS NULL THEN NULL ELSE COALESCE(t.ordinality_num, 0) END AS "ORDINALITY_NUMBER_XXX",
base2."k.a/b", 
t.element."id" AS element_field_0,
t.element."pr.ice" AS element_field_1

FROM base2
LEFT JOIN UNNEST(base2."items/#") WITH ORDINALITY AS t(element, ordinality_num) ON TRUE
)
SELECT
expanded."UNIQUE_ID_XXX",

	ANY_VALUE(expanded."k.a/b") AS "k.a/b", 
CASE WHEN COUNT(expanded."ORDINALITY_NUMBER_XXX") = 0 THEN NULL ELSE COALESCE(
CAST(
ARRAY_AGG(
ROW(
	expanded.element_field_0,
	expanded.element_field_1,
	base_aggregation."total")
ORDER BY expanded."ORDINALITY_NUMBER_XXX"
) FILTER (WHERE expanded."ORDINALITY_NUMBER_XXX" > 0)
AS ROW("id" BIGINT, "pr.ice" BIGINT, "total" BIGINT)[]
),
CAST([] AS ROW("id" BIGINT, "pr.ice" BIGINT, "total" BIGINT)[])
) END
AS "ext"
FROM expanded
LEFT JOIN base_aggregation ON expanded.element_field_0 = base_aggregation."cust/id"
GROUP BY expanded."UNIQUE_ID_XXX"
)

/*
reference = extend_array_aggregated [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "ext"
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_array_aggregated */
