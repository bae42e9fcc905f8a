/* START_OF_QUERY reference: unnest_last */

WITH
CTE_3ZYKEG82_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM row_layer_fixture)
                AS t2
            )



), 
CTE_3ZYKEG82_1 AS (
SELECT
	CAST("items/#" AS ARRAY<STRUCT<id BIGINT, "pr.ice" BIGINT>>) AS "items/#"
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
