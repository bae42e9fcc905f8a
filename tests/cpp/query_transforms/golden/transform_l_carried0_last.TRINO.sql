/* START_OF_QUERY reference: ref */

WITH
CTE_2FD92Z8X_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#", t2."arr.x"
                FROM (SELECT * FROM fixture_rows)
                AS t2
            )



), 
CTE_2FD92Z8X_1 AS (
SELECT
	CAST("arr.x" AS ARRAY(ROW("a.1" BIGINT, "b:c" ROW(d BIGINT)))) AS "arr.x"
FROM CTE_2FD92Z8X_0

), 

CTE_2FD92Z8X_2 AS (
WITH
source_transform AS (
    SELECT
        
        "arr.x" as intermediary_array
    FROM CTE_2FD92Z8X_1
),
transform_queries AS (
            SELECT TRANSFORM(intermediary_array, x -> CAST(ROW(x."a.1" + 1) AS ROW(f BIGINT))) AS feature_transformed
        FROM source_transform
)
SELECT
    
    feature_transformed AS "l:1"
FROM transform_queries
)

/*
reference = ref [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"l:1"
FROM CTE_2FD92Z8X_2

/* END_OF_QUERY reference: ref */
