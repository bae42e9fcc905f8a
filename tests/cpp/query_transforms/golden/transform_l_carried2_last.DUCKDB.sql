/* START_OF_QUERY reference: ref */

WITH
CTE_25K4ZQW5_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM (VALUES (1, 7, [{'a.1': 1, 'b:c': {'d': 10}}, {'a.1': 2, 'b:c': {'d': 20}}, {'a.1': 3, 'b:c': NULL}, {'a.1': 4, 'b:c': {'d': 40}}, {'a.1': NULL, 'b:c': {'d': 50}}]), (2, 8, []), (3, 9, NULL)) AS t("k.a/b", "v:@#", "arr.x"))
                AS t2
            )



), 
CTE_25K4ZQW5_1 AS (
SELECT
	CAST("arr.x" AS ROW("a.1" BIGINT, "b:c" ROW("d" BIGINT))[]) AS "arr.x", 
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_25K4ZQW5_0

), 

CTE_25K4ZQW5_2 AS (
WITH
source_transform AS (
    SELECT
        
	"k.a/b", 
	"v:@#", 
        "arr.x" as intermediary_array
    FROM CTE_25K4ZQW5_1
),
transform_queries AS (
            SELECT "k.a/b", "v:@#", list_transform(intermediary_array, x -> {'f': struct_extract(x, 'a.1') + 1}) AS feature_transformed
        FROM source_transform
)
SELECT
    
	"k.a/b" AS "k.a/b", 
	"v:@#" AS "v:@#", 
    feature_transformed AS "l:1"
FROM transform_queries
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "v:@#", "l:1"
FROM CTE_25K4ZQW5_2

/* END_OF_QUERY reference: ref */
