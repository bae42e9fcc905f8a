/* START_OF_QUERY reference: default */

WITH
CTE_2J4D63JQ_0 AS (


(
            
                SELECT t['field_1'] as "G", t['field_2'] as "X" FROM (SELECT UNNEST(CAST(ARRAY[STRUCT_PACK("field_1" := 1, "field_2" := 10), STRUCT_PACK("field_1" := 1, "field_2" := 20), STRUCT_PACK("field_1" := 2, "field_2" := 5)] AS ROW("field_1" BIGINT, "field_2" BIGINT)[])) as t)
            
        )



), 
CTE_2J4D63JQ_1 AS (
SELECT
	CAST("G" AS BIGINT) AS "G", 
	CAST("X" AS BIGINT) AS "X"
FROM CTE_2J4D63JQ_0

), 

    CTE_2J4D63JQ_2 AS (
WITH AGGREGATION AS (
SELECT

"G", 
(
	CAST(SUM("X")  AS BIGINT), 
	CAST(COUNT("X")  AS BIGINT)
) AS "AGGREGATE_DTY29G3G"
FROM CTE_2J4D63JQ_1

GROUP BY

"G"

)
SELECT

"G", "AGGREGATE_DTY29G3G"
FROM AGGREGATION
), 
CTE_2J4D63JQ_3 AS (
SELECT
	
        
        CAST(
        

            
                
            
                
                    "AGGREGATE_DTY29G3G"[2]
                
            
            
        

            

        
        as BIGINT)
     AS "C", 
	
        
        CAST(
        

            
                
            
                
                    "AGGREGATE_DTY29G3G"[1]
                
            
            
        

            

        
        as BIGINT)
     AS "S", 
	"G"
FROM CTE_2J4D63JQ_2

)

/*
reference = default [final layer=4]
CteTypeEnum.FINAL
*/

SELECT
"G", "S", "C"
FROM CTE_2J4D63JQ_3
ORDER BY

"G"

/* END_OF_QUERY reference: default */
