/* START_OF_QUERY reference: merge_join_three_without_keys */

WITH
CTE_GWG285F2_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM (VALUES (1, {'id': 10, 'pr.ice': 5}, [{'id': 1, 'pr.ice': 10}, NULL, {'id': 3, 'pr.ice': NULL}, {'id': 4, 'pr.ice': 40}, {'id': 5, 'pr.ice': 50}, {'id': 6, 'pr.ice': 60}, {'id': 7, 'pr.ice': 70}, {'id': 8, 'pr.ice': 80}, {'id': 9, 'pr.ice': 90}], [{'ID': 1, 'x/1': 'a'}, {'ID': 2, 'x/1': 'b'}, {'ID': 3, 'x/1': 'c'}], [{'id': 3, 'y:2': 30}, {'id': 1, 'y:2': 10}], [{'Id': 1, 'z#3': true}]), (2, {'id': 20, 'pr.ice': NULL}, [], [], [{'id': 1, 'y:2': 11}], []), (3, NULL, NULL, NULL, NULL, NULL)) AS t("k.a/b", "r:#", "items/#", "a.1", "a.2", "a.3"))
                AS t2
            )



), 
CTE_GWG285F2_1 AS (
SELECT
	CAST("a.1" AS ROW("id" BIGINT, "x/1" VARCHAR)[]) AS "a.1", 
	CAST("a.2" AS ROW("id" BIGINT, "y:2" BIGINT)[]) AS "a.2", 
	CAST("a.3" AS ROW("id" BIGINT, "z#3" BOOLEAN)[]) AS "a.3"
FROM CTE_GWG285F2_0

), 
CTE_GWG285F2_2 AS (
WITH
numbered AS MATERIALIZED (
SELECT *, ROW_NUMBER() OVER () AS "__row_of_merge"
FROM CTE_GWG285F2_1
),

unnested_0 AS (
SELECT
"__row_of_merge",



"a.1", "a.2", "a.3", 

t.element AS array_0_unnested, t.position AS array_0_position
FROM numbered
LEFT JOIN UNNEST("a.1") WITH ORDINALITY AS t(element, position) ON TRUE
),

unnested_1 AS (
SELECT
"__row_of_merge",

t.element AS array_1_unnested, t.position AS array_1_position
FROM numbered
LEFT JOIN UNNEST("a.2") WITH ORDINALITY AS t(element, position) ON TRUE
),

unnested_2 AS (
SELECT
"__row_of_merge",

t.element AS array_2_unnested, t.position AS array_2_position
FROM numbered
LEFT JOIN UNNEST("a.3") WITH ORDINALITY AS t(element, position) ON TRUE
)
,
joined AS (
SELECT
u0."__row_of_merge" AS "__row_of_merge",
u0.array_0_position AS array_0_position,
u1.array_1_position AS array_1_position,
u2.array_2_position AS array_2_position,

u0.array_0_unnested."ID" AS field_0,
u0.array_0_unnested."x/1" AS field_1,
u1.array_1_unnested."y:2" AS field_2,
u2.array_2_unnested."z#3" AS field_3,



u0."a.1" AS "a.1", u0."a.2" AS "a.2", u0."a.3" AS "a.3"
FROM unnested_0 u0

LEFT JOIN unnested_1 u1
ON u0."__row_of_merge" = u1."__row_of_merge" AND u1.array_1_position IS NOT NULL
 AND u0.array_0_unnested."ID" = u1.array_1_unnested."id"

LEFT JOIN unnested_2 u2
ON u0."__row_of_merge" = u2."__row_of_merge" AND u2.array_2_position IS NOT NULL
 AND u0.array_0_unnested."ID" = u2.array_2_unnested."Id"

),
reaggregated AS (
SELECT


ANY_VALUE("a.1") AS "a.1", ANY_VALUE("a.2") AS "a.2", ANY_VALUE("a.3") AS "a.3", 
CASE WHEN ANY_VALUE("a.1") IS NULL THEN NULL ELSE COALESCE(
LIST({

'id': field_0,

'x/1': field_1,

'y:2': field_2,

'z#3': field_3

} ORDER BY array_0_position, array_1_position, array_2_position) FILTER (WHERE array_0_position IS NOT NULL), []) END AS "merged"
FROM joined
GROUP BY "__row_of_merge"
)
SELECT


"a.1", "a.2", "a.3", 
"merged"
FROM reaggregated
)

/*
reference = merge_join_three_without_keys [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"merged"
FROM CTE_GWG285F2_2

/* END_OF_QUERY reference: merge_join_three_without_keys */
