/* START_OF_QUERY reference: unnest_last */

WITH
CTE_3ZYKEG82_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM (VALUES (1, {'id': 10, 'pr.ice': 5}, [{'id': 1, 'pr.ice': 10}, NULL, {'id': 3, 'pr.ice': NULL}, {'id': 4, 'pr.ice': 40}, {'id': 5, 'pr.ice': 50}, {'id': 6, 'pr.ice': 60}, {'id': 7, 'pr.ice': 70}, {'id': 8, 'pr.ice': 80}, {'id': 9, 'pr.ice': 90}], [{'ID': 1, 'x/1': 'a'}, {'ID': 2, 'x/1': 'b'}, {'ID': 3, 'x/1': 'c'}], [{'id': 3, 'y:2': 30}, {'id': 1, 'y:2': 10}], [{'Id': 1, 'z#3': true}]), (2, {'id': 20, 'pr.ice': NULL}, [], [], [{'id': 1, 'y:2': 11}], []), (3, NULL, NULL, NULL, NULL, NULL)) AS t("k.a/b", "r:#", "items/#", "a.1", "a.2", "a.3"))
                AS t2
            )



), 
CTE_3ZYKEG82_1 AS (
SELECT
	CAST("items/#" AS ROW("id" BIGINT, "pr.ice" BIGINT)[]) AS "items/#"
FROM CTE_3ZYKEG82_0

), 
CTE_3ZYKEG82_2 AS (
SELECT UNNEST("items/#") AS "u"
FROM CTE_3ZYKEG82_1
)

/*
reference = unnest_last [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"u"
FROM CTE_3ZYKEG82_2

/* END_OF_QUERY reference: unnest_last */
