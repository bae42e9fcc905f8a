/* START_OF_QUERY reference: ref */

WITH
CTE_2QGKDRSE_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_2QGKDRSE_1 AS (
SELECT
	CAST("arr.x" AS ARRAY(ROW("a.1" BIGINT, "b:c" ROW(d BIGINT)))) AS "arr.x", 
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_2QGKDRSE_0

), 

CTE_2QGKDRSE_2 AS (
WITH
source_transform AS (
    SELECT
        
	"k.a/b", 
	"v:@#", 
        "arr.x" as intermediary_array
    FROM CTE_2QGKDRSE_1
),
transform_queries AS (
            SELECT "k.a/b", "v:@#", TRANSFORM(intermediary_array, x -> CAST(ROW(x."a.1" + 1) AS ROW(f BIGINT))) AS feature_transformed
        FROM source_transform
)
SELECT
    
	"k.a/b" AS "k.a/b", 
	"v:@#" AS "v:@#", 
    feature_transformed AS "l:1"
FROM transform_queries
), 
CTE_2QGKDRSE_3 AS (
SELECT
	len("l:1") AS "n", 
	"k.a/b", 
	"l:1", 
	"v:@#"
FROM CTE_2QGKDRSE_2

)

/*
reference = ref [final layer=4]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "v:@#", "l:1", "n"
FROM CTE_2QGKDRSE_3

/* END_OF_QUERY reference: ref */
