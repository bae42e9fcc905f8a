/* START_OF_QUERY reference: default */

WITH
CTE_2J4D63JQ_0 AS (


(
            SELECT t1.*
            FROM 
                UNNEST(UNNEST(make_array(NAMED_STRUCT('field_1', 1, 'field_2', 10), NAMED_STRUCT('field_1', 1, 'field_2', 20), NAMED_STRUCT('field_1', 2, 'field_2', 5))))
            
            
            AS t1("G", "X")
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
	CAST(SUM("X") AS BIGINT), 
	CAST(COUNT("X") AS BIGINT)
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
	EXTRACT_FIELD("AGGREGATE_DTY29G3G",
        
            STRUCT('_' AS c1)
        
        
        ) AS "C", 
	EXTRACT_FIELD("AGGREGATE_DTY29G3G",
        
            STRUCT('_' AS c0)
        
        
        ) AS "S", 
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
