/* START_OF_QUERY reference: default */

WITH
CTE_XVAES47W_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(make_array(1, 2))
            
            
            AS t1("ORDER_CUSTOMER")
        )



), 
CTE_XVAES47W_1 AS (
SELECT
	CAST("ORDER_CUSTOMER" AS BIGINT) AS "ORDER_CUSTOMER"
FROM CTE_XVAES47W_0

), 
CTE_XVAES47W_2 AS (
SELECT
	NAMED_STRUCT('c', "ORDER_CUSTOMER") AS "ORDER_ROW", 
	NAMED_STRUCT('related_base_2426fk5k', "ORDER_CUSTOMER") AS "RELATED_ROW_2426FK5K", 
	"ORDER_CUSTOMER"
FROM CTE_XVAES47W_1

), 

CTE_XVAES47W_3 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */

    WITH
    CTE_2M9NM1FM_0 AS (


    (
                    SELECT t2."ORDER_CUSTOMER", t2."RELATED_ROW_2426FK5K", t2."CUSTOMER_ID"
                    FROM (
    SELECT
    previous_layer."ORDER_CUSTOMER", previous_layer."RELATED_ROW_2426FK5K", 

    previous_layer."ORDER_ROW"."C" AS "CUSTOMER_ID"

    FROM CTE_XVAES47W_2 AS previous_layer)
                    AS t2
                )



    ), 
    CTE_2M9NM1FM_1 AS (
    SELECT
    	CAST("CUSTOMER_ID" AS BIGINT) AS "CUSTOMER_ID", 
    	CAST("ORDER_CUSTOMER" AS BIGINT) AS "ORDER_CUSTOMER", 
    	CAST("RELATED_ROW_2426FK5K" AS STRUCT<related_base_2426fk5k BIGINT>) AS "RELATED_ROW_2426FK5K"
    FROM CTE_2M9NM1FM_0

    ), 
    CTE_2M9NM1FM_2 AS (
    SELECT
    	CAST("CUSTOMER_ID" * 10 AS BIGINT) AS "SCORE", 
    	"CUSTOMER_ID", 
    	"ORDER_CUSTOMER", 
    	"RELATED_ROW_2426FK5K"
    FROM CTE_2M9NM1FM_1

    )

    /*
    reference = extend_without_aggregation [final layer=3]
    CteTypeEnum.FINAL
    */

    SELECT
    "ORDER_CUSTOMER", "RELATED_ROW_2426FK5K", "CUSTOMER_ID", "SCORE"
    FROM CTE_2M9NM1FM_2

    /* END_OF_QUERY reference: extend_without_aggregation */
)
SELECT

	"ORDER_CUSTOMER" AS "ORDER_CUSTOMER", 
	"RELATED_ROW_2426FK5K" AS "RELATED_ROW_2426FK5K", 
CAST(
ROW(

	"CUSTOMER_ID",
	"SCORE"
) AS STRUCT<c BIGINT, feature_or_field_2ahgzfsh BIGINT>
) AS "EXTEND_2VHA2QVG"
FROM base_other_key
), 
CTE_XVAES47W_4 AS (
SELECT
	EXTRACT_FIELD("EXTEND_2VHA2QVG",
        
            STRUCT('_' AS "c", '_' AS "feature_or_field_2ahgzfsh")
        
        ,
            
                STRUCT(
                    '_' AS "c"
                    , 
                
                    '_' AS "s"
                    
                )
            
        
        ) AS "EXT", 
	"EXTEND_2VHA2QVG", 
	"ORDER_CUSTOMER", 
	"RELATED_ROW_2426FK5K"
FROM CTE_XVAES47W_3

), 

CTE_XVAES47W_5 AS (
WITH
base_other_key AS (
    /* START_OF_QUERY reference: extend_without_aggregation */

    WITH
    CTE_2GGZQ1SF_0 AS (


    (
                    SELECT t2."EXT", t2."ORDER_CUSTOMER", t2."CUSTOMER_ID"
                    FROM (
    SELECT
    previous_layer."EXT", previous_layer."ORDER_CUSTOMER", 

    previous_layer."RELATED_ROW_2426FK5K"."related_base_2426FK5K" AS "CUSTOMER_ID"

    FROM CTE_XVAES47W_4 AS previous_layer)
                    AS t2
                )



    ), 
    CTE_2GGZQ1SF_1 AS (
    SELECT
    	CAST("CUSTOMER_ID" AS BIGINT) AS "CUSTOMER_ID", 
    	CAST("EXT" AS STRUCT<c BIGINT, s BIGINT>) AS "EXT", 
    	CAST("ORDER_CUSTOMER" AS BIGINT) AS "ORDER_CUSTOMER"
    FROM CTE_2GGZQ1SF_0

    ), 
    CTE_2GGZQ1SF_2 AS (
    SELECT
    	CAST("CUSTOMER_ID" * 10 AS BIGINT) AS "SCORE", 
    	"CUSTOMER_ID", 
    	"EXT", 
    	"ORDER_CUSTOMER"
    FROM CTE_2GGZQ1SF_1

    )

    /*
    reference = extend_without_aggregation [final layer=3]
    CteTypeEnum.FINAL
    */

    SELECT
    "EXT", "ORDER_CUSTOMER", "CUSTOMER_ID", "SCORE"
    FROM CTE_2GGZQ1SF_2

    /* END_OF_QUERY reference: extend_without_aggregation */
)
SELECT

	"EXT" AS "EXT", 
	"ORDER_CUSTOMER" AS "ORDER_CUSTOMER", 
CAST(
ROW(

	"CUSTOMER_ID",
	"SCORE"
) AS STRUCT<related_base_2426fk5k BIGINT, feature_or_field_2ahgzfsh BIGINT>
) AS "EXTEND_FPNAC8F5"
FROM base_other_key
), 
CTE_XVAES47W_6 AS (
SELECT
	EXTRACT_FIELD("EXTEND_FPNAC8F5",
        
            STRUCT('_' AS "related_base_2426fk5k", '_' AS "feature_or_field_2ahgzfsh")
        
        ,
            
                STRUCT(
                    '_' AS "related_base_2426fk5k"
                    , 
                
                    '_' AS "related_add_2426fk5k"
                    
                )
            
        
        ) AS "RELATED_EXTEND_2426FK5K", 
	"EXT", 
	"ORDER_CUSTOMER"
FROM CTE_XVAES47W_5

), 
CTE_XVAES47W_7 AS (
SELECT
	EXTRACT_FIELD("RELATED_EXTEND_2426FK5K",
        
            STRUCT('_' AS "related_add_2426fk5k")
        
        
        ) AS "R", 
	"EXT", 
	"ORDER_CUSTOMER"
FROM CTE_XVAES47W_6

)

/*
reference = default [final layer=8]
CteTypeEnum.FINAL
*/

SELECT
"ORDER_CUSTOMER", "R", "EXT"
FROM CTE_XVAES47W_7
ORDER BY

"ORDER_CUSTOMER"

/* END_OF_QUERY reference: default */
