/* START_OF_QUERY reference: default */

WITH
CTE_RZQMDXGR_0 AS (


(
            
                SELECT t['field_1'] as "K", t['field_2'] as "XS" FROM (SELECT UNNEST(CAST(ARRAY[STRUCT_PACK("field_1" := 1, "field_2" := CAST(ARRAY[1, 2, 3] AS BIGINT[])), STRUCT_PACK("field_1" := 2, "field_2" := CAST(ARRAY[5] AS BIGINT[]))] AS ROW("field_1" BIGINT, "field_2" BIGINT[])[])) as t)
            
        )



), 
CTE_RZQMDXGR_1 AS (
SELECT
	CAST("K" AS BIGINT) AS "K", 
	CAST("XS" AS BIGINT[]) AS "XS"
FROM CTE_RZQMDXGR_0

), 
CTE_RZQMDXGR_2 AS (
SELECT
	CAST(
LIST_TRANSFORM(
GENERATE_SERIES(1, GREATEST(ARRAY_LENGTH("XS"))),
i -> ROW(list_element("XS", i)
)
)
as ROW("v" BIGINT)[]) AS "UNNAMED_FEATURE_27NHYX", 
	CAST(
LIST_TRANSFORM(
GENERATE_SERIES(1, GREATEST(ARRAY_LENGTH("XS"))),
i -> ROW(list_element("XS", i)
)
)
as ROW("v" BIGINT)[]) AS "UNNAMED_FEATURE_2CH4PN", 
	CAST(
LIST_TRANSFORM(
GENERATE_SERIES(1, GREATEST(ARRAY_LENGTH("XS"))),
i -> ROW(list_element("XS", i)
)
)
as ROW("v" BIGINT)[]) AS "UNNAMED_FEATURE_2NV1HE", 
	"K", 
	"XS"
FROM CTE_RZQMDXGR_1

), 

CTE_RZQMDXGR_3 AS (
WITH
source_transform AS (
    SELECT
        
	"K", 
	"UNNAMED_FEATURE_27NHYX", 
	"UNNAMED_FEATURE_2CH4PN", 
	"XS", 
        "UNNAMED_FEATURE_2NV1HE" as intermediary_array
    FROM CTE_RZQMDXGR_2
),
transform_queries AS (
            /* START_OF_QUERY reference: transform */

        WITH
        CTE_S473WDK7_0 AS (
        SELECT * FROM source_transform
        ),
            CTE_S473WDK7_1 AS (
        SELECT

        	"K", 
        	"UNNAMED_FEATURE_27NHYX", 
        	"UNNAMED_FEATURE_2CH4PN", 
        	"XS", 
        (
        SELECT list(struct_pack("CONSTANT_KEY" := CAST(g.k AS VARCHAR), "AGGREGATE_2SXHSJ2A" := g.m) ORDER BY g.n)
        FROM (
        SELECT 'CONSTANT_KEY' AS k, (CAST(SUM(x."V")  AS BIGINT), CAST(MAX(x."V")  AS BIGINT)) AS m, MIN(n) AS n
        FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
        GROUP BY 1
        ) AS g
        ) AS intermediary_array
        FROM CTE_S473WDK7_0
        ), 
        CTE_S473WDK7_2 AS (
        SELECT
        "K", "UNNAMED_FEATURE_27NHYX", "UNNAMED_FEATURE_2CH4PN", "XS", 
        list_filter(list_transform(
        "intermediary_array",
        x -> struct_pack(
        "TOTAL" := CAST(
                
                CAST(
                

                    
                        
                    
                        
                            x."AGGREGATE_2SXHSJ2A"[1]
                        
                    
                    
                

                    

                
                as BIGINT)
             AS BIGINT), "AGGREGATE_2SXHSJ2A" := x."AGGREGATE_2SXHSJ2A"
        )
        ), x -> TRUE) AS "intermediary_array"
        FROM  CTE_S473WDK7_1 
        ), 
        CTE_S473WDK7_3 AS (
        SELECT
        "K", "UNNAMED_FEATURE_27NHYX", "UNNAMED_FEATURE_2CH4PN", "XS", 
        list_filter(list_transform(
        "intermediary_array",
        x -> CAST(ROW(

                
                CAST(
                

                    
                        
                    
                        
                            x."AGGREGATE_2SXHSJ2A"[2]
                        
                    
                    
                

                    

                
                as BIGINT)
            , x."TOTAL"
        ) AS STRUCT(
        "HI" BIGINT, "TOTAL" BIGINT
        ))
        ), x -> TRUE) AS "intermediary_array"
        FROM  CTE_S473WDK7_2 
        )
        SELECT

        	"K", 
        	"UNNAMED_FEATURE_27NHYX", 
        	"UNNAMED_FEATURE_2CH4PN", 
        	"XS", 
        CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE((
        SELECT list(CAST(ROW(x."TOTAL", x."HI") AS STRUCT("total" BIGINT, "hi" BIGINT))
        ORDER BY n)
        FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

        ), []) END AS feature_transformed
        FROM CTE_S473WDK7_3

        /* END_OF_QUERY reference: transform */
)
SELECT
    
	"K" AS "K", 
	"UNNAMED_FEATURE_27NHYX" AS "UNNAMED_FEATURE_27NHYX", 
	"UNNAMED_FEATURE_2CH4PN" AS "UNNAMED_FEATURE_2CH4PN", 
	"XS" AS "XS", 
    feature_transformed AS "S"
FROM transform_queries
), 

CTE_RZQMDXGR_4 AS (
WITH
source_transform AS (
    SELECT
        
	"K", 
	"S", 
	"UNNAMED_FEATURE_27NHYX", 
	"XS", 
        "UNNAMED_FEATURE_2CH4PN" as intermediary_array
    FROM CTE_RZQMDXGR_3
),
transform_queries AS (
            /* START_OF_QUERY reference: transform */

        WITH
        CTE_QEUCR1WV_0 AS (
        SELECT * FROM source_transform
        ),CTE_QEUCR1WV_1 AS (
        SELECT
        "K", "S", "UNNAMED_FEATURE_27NHYX", "XS", 
        list_filter(list_transform(
        "intermediary_array",
        x -> CAST(ROW(
        CAST(x."V" * 10 AS BIGINT), x."V"
        ) AS STRUCT(
        "T" BIGINT, "V" BIGINT
        ))
        ), x -> TRUE) AS "intermediary_array"
        FROM  CTE_QEUCR1WV_0 
        )
        SELECT

        	"K", 
        	"S", 
        	"UNNAMED_FEATURE_27NHYX", 
        	"XS", 
        CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE(list_slice((
        SELECT list(CAST(ROW(x."V", x."T") AS STRUCT("v" BIGINT, "t" BIGINT))
        ORDER BY x."V" DESC NULLS LAST, n)
        FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)

        ), 0 + 1, 0 + 2), []) END AS feature_transformed
        FROM CTE_QEUCR1WV_1

        /* END_OF_QUERY reference: transform */
)
SELECT
    
	"K" AS "K", 
	"S" AS "S", 
	"UNNAMED_FEATURE_27NHYX" AS "UNNAMED_FEATURE_27NHYX", 
	"XS" AS "XS", 
    feature_transformed AS "T"
FROM transform_queries
), 

CTE_RZQMDXGR_5 AS (

WITH
"CTE_ROWS_U" AS (
SELECT *, ROW_NUMBER() OVER (ORDER BY "XS") AS "ROW_OF_U"
FROM CTE_RZQMDXGR_4
),
"CTE_SOURCE_U" AS (
SELECT
"K", "S", "T", "XS", "ROW_OF_U", 
UNNEST("UNNAMED_FEATURE_27NHYX", max_depth := 2)
FROM "CTE_ROWS_U"

),
TRANSFORMATION AS (
/* START_OF_QUERY reference: U */

WITH
CTE_ZB9YUXY2_0 AS (


(
                SELECT t2."K", t2."S", t2."T", t2."XS", t2."ROW_OF_U", t2."V"
                FROM (
SELECT "K", "S", "T", "XS", "ROW_OF_U", "V"
FROM "CTE_SOURCE_U"
)
                AS t2
            )



), 
CTE_ZB9YUXY2_1 AS (
SELECT
	CAST("K" AS BIGINT) AS "K", 
	CAST("ROW_OF_U" AS BIGINT) AS "ROW_OF_U", 
	CAST("S" AS ROW("total" BIGINT, "hi" BIGINT)[]) AS "S", 
	CAST("T" AS ROW("v" BIGINT, "t" BIGINT)[]) AS "T", 
	CAST("V" AS BIGINT) AS "V", 
	CAST("XS" AS BIGINT[]) AS "XS"
FROM CTE_ZB9YUXY2_0

), 
CTE_ZB9YUXY2_2 AS (
SELECT
	CAST("V" * 10 AS BIGINT) AS "W", 
	"K", 
	"ROW_OF_U", 
	"S", 
	"T", 
	"V", 
	"XS"
FROM CTE_ZB9YUXY2_1

)

/*
reference = U [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"V", "W", "K", "S", "T", "XS", "ROW_OF_U"
FROM CTE_ZB9YUXY2_2
ORDER BY

"V"
 DESC

/* END_OF_QUERY reference: U */
),
PACKING AS (
SELECT
"ROW_OF_U", 
ARRAY_SLICE(
ARRAY_AGG(
STRUCT_PACK("v" := "V", "w" := "W")
ORDER BY "V" DESC
),
1,
2
) AS "U"
FROM TRANSFORMATION
GROUP BY "ROW_OF_U"
)
SELECT

s."K", s."S", s."T", s."XS", 
COALESCE(p."U", ARRAY[]) AS "U"
FROM "CTE_ROWS_U" s
LEFT JOIN PACKING p ON p."ROW_OF_U" = s."ROW_OF_U"
)

/*
reference = default [final layer=6]
CteTypeEnum.FINAL
*/

SELECT
"K", "S", "T", "U"
FROM CTE_RZQMDXGR_5
ORDER BY

"K"

/* END_OF_QUERY reference: default */
