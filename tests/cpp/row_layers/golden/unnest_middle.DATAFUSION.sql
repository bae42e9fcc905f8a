/* START_OF_QUERY reference: unnest_middle */

WITH
CTE_2K59Q7DN_0 AS (


(
                SELECT t2."k.a/b", t2."r:#", t2."items/#", t2."a.1", t2."a.2", t2."a.3"
                FROM (SELECT * FROM row_layer_fixture)
                AS t2
            )



), 
CTE_2K59Q7DN_1 AS (
SELECT
	CAST("items/#" AS ARRAY<STRUCT<id BIGINT, "pr.ice" BIGINT>>) AS "items/#"
FROM CTE_2K59Q7DN_0

), 
CTE_2K59Q7DN_2 AS (
SELECT UNNEST("items/#") AS "u"
FROM CTE_2K59Q7DN_1
), 
CTE_2K59Q7DN_3 AS (
SELECT
	("u" IS NOT NULL) AS "present", 
	"u"
FROM CTE_2K59Q7DN_2

)

/*
reference = unnest_middle [final layer=4]
CteTypeEnum.FINAL
*/

SELECT
"present", "u"
FROM CTE_2K59Q7DN_3

/* END_OF_QUERY reference: unnest_middle */
