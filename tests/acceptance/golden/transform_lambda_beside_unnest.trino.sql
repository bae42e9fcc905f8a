/* START_OF_QUERY reference: default */

WITH
CTE_RZQMDXGR_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[CAST(ROW(1, CAST(ARRAY[1, 2, 3] AS ARRAY(BIGINT))) AS ROW(field_1 BIGINT, field_2 ARRAY(BIGINT))), CAST(ROW(2, CAST(ARRAY[5] AS ARRAY(BIGINT))) AS ROW(field_1 BIGINT, field_2 ARRAY(BIGINT)))] AS ARRAY(ROW(field_1 BIGINT, field_2 ARRAY(BIGINT)))))
            
            AS t1("K", "XS")
        )



), 
CTE_RZQMDXGR_1 AS (
SELECT
	CAST("K" AS BIGINT) AS "K", 
	CAST("XS" AS ARRAY(BIGINT)) AS "XS"
FROM CTE_RZQMDXGR_0

), 
CTE_RZQMDXGR_2 AS (
SELECT
	CAST(
TRANSFORM(
FILTER(SEQUENCE(0, GREATEST(CARDINALITY("XS"))), i -> i > 0),
i -> ROW(element_at("XS", i)
)
)
as ARRAY(ROW(v BIGINT))) AS "UNNAMED_FEATURE_27NHYX", 
	CAST(
TRANSFORM(
FILTER(SEQUENCE(0, GREATEST(CARDINALITY("XS"))), i -> i > 0),
i -> ROW(element_at("XS", i)
)
)
as ARRAY(ROW(v BIGINT))) AS "UNNAMED_FEATURE_2CH4PN", 
	CAST(
TRANSFORM(
FILTER(SEQUENCE(0, GREATEST(CARDINALITY("XS"))), i -> i > 0),
i -> ROW(element_at("XS", i)
)
)
as ARRAY(ROW(v BIGINT))) AS "UNNAMED_FEATURE_2NV1HE", 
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
        SELECT array_agg(CAST(ROW(g.k, g.m) AS ROW("CONSTANT_KEY" VARCHAR, "AGGREGATE_2SXHSJ2A" ROW(feature_or_field_2bt9hc57 BIGINT, feature_or_field_2mcge2b4 BIGINT))) ORDER BY g.tw_position)
        FROM (
        SELECT 'CONSTANT_KEY' AS k, (CAST(SUM(x."V")  AS BIGINT), CAST(MAX(x."V")  AS BIGINT)) AS m, MIN(tw_position) AS tw_position
        FROM UNNEST(intermediary_array) WITH ORDINALITY AS x("V", tw_position)
        GROUP BY 1
        ) AS g
        ) AS intermediary_array
        FROM CTE_S473WDK7_0
        ), 
        CTE_S473WDK7_2 AS (
        SELECT
        "K", "UNNAMED_FEATURE_27NHYX", "UNNAMED_FEATURE_2CH4PN", "XS", 
        FILTER(TRANSFORM(
        "intermediary_array",
        x -> CAST(ROW(

                
                CAST(
                

                    
                        
                    
                        
                            x."AGGREGATE_2SXHSJ2A"[1]
                        
                    
                    
                

                    

                
                as BIGINT)
            , x."AGGREGATE_2SXHSJ2A"
        ) AS ROW(
        "TOTAL" BIGINT, "AGGREGATE_2SXHSJ2A" ROW(feature_or_field_2bt9hc57 BIGINT, feature_or_field_2mcge2b4 BIGINT)
        ))
        ), x -> TRUE) AS "intermediary_array"
        FROM  CTE_S473WDK7_1 
        ), 
        CTE_S473WDK7_3 AS (
        SELECT
        "K", "UNNAMED_FEATURE_27NHYX", "UNNAMED_FEATURE_2CH4PN", "XS", 
        FILTER(TRANSFORM(
        "intermediary_array",
        x -> CAST(ROW(

                
                CAST(
                

                    
                        
                    
                        
                            x."AGGREGATE_2SXHSJ2A"[2]
                        
                    
                    
                

                    

                
                as BIGINT)
            , x."TOTAL"
        ) AS ROW(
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
        TRANSFORM(


        intermediary_array

        ,
        x -> CAST(
        ROW(x."TOTAL", x."HI")
        AS ROW("total" BIGINT, "hi" BIGINT)
        )
        ) AS feature_transformed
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
        FILTER(TRANSFORM(
        "intermediary_array",
        x -> CAST(ROW(
        CAST(x."V" * 10 AS BIGINT), x."V"
        ) AS ROW(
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
        TRANSFORM(
        SLICE(
        ARRAY_SORT(
        intermediary_array
        , (x, y) -> COALESCE(NULLIF(CASE
        WHEN x."V" IS NULL AND y."V" IS NULL THEN 0
        WHEN x."V" IS NULL THEN 1
        WHEN y."V" IS NULL THEN -1
        WHEN x."V" < y."V" THEN 1
        WHEN x."V" > y."V" THEN -1
        ELSE 0
        END, 0), 0))
        , 0 + 1, 2),
        x -> CAST(
        ROW(x."V", x."T")
        AS ROW("v" BIGINT, "t" BIGINT)
        )
        ) AS feature_transformed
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
t.*
FROM "CTE_ROWS_U"
CROSS JOIN UNNEST("UNNAMED_FEATURE_27NHYX") AS t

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
	CAST("S" AS ARRAY(ROW(total BIGINT, hi BIGINT))) AS "S", 
	CAST("T" AS ARRAY(ROW(v BIGINT, t BIGINT))) AS "T", 
	CAST("V" AS BIGINT) AS "V", 
	CAST("XS" AS ARRAY(BIGINT)) AS "XS"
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
SLICE(
ARRAY_AGG(
CAST(ROW("V", "W") AS ROW("v" BIGINT, "w" BIGINT))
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
