/* START_OF_QUERY reference: default */

WITH
CTE_2J4D63JQ_0 AS (


(
            
                SELECT field_1 as `G`, field_2 as `X` FROM (SELECT * FROM UNNEST(CAST(ARRAY[CAST(STRUCT(1, 10) AS STRUCT<field_1 INT64, field_2 INT64>), CAST(STRUCT(1, 20) AS STRUCT<field_1 INT64, field_2 INT64>), CAST(STRUCT(2, 5) AS STRUCT<field_1 INT64, field_2 INT64>)] AS ARRAY<STRUCT<field_1 INT64, field_2 INT64>>)))
            
        )



), 
CTE_2J4D63JQ_1 AS (
SELECT
	CAST(`G` AS INT64) AS `G`, 
	CAST(`X` AS INT64) AS `X`
FROM CTE_2J4D63JQ_0

), 

    CTE_2J4D63JQ_2 AS (
WITH AGGREGATION AS (
SELECT

`G`, 
(
	CAST(SUM(`X`) AS INT64), 
	CAST(COUNT(`X`) AS INT64)
) AS `AGGREGATE_DTY29G3G`
FROM CTE_2J4D63JQ_1

GROUP BY

`G`

)
SELECT

`G`, `AGGREGATE_DTY29G3G`
FROM AGGREGATION
), 
CTE_2J4D63JQ_3 AS (
SELECT
	
        
        CAST(
        

            
                
            
                
                    `AGGREGATE_DTY29G3G`[2]
                
            
            
        

            

        
        as INT64)
     AS `C`, 
	
        
        CAST(
        

            
                
            
                
                    `AGGREGATE_DTY29G3G`[1]
                
            
            
        

            

        
        as INT64)
     AS `S`, 
	`G`
FROM CTE_2J4D63JQ_2

)

/*
reference = default [final layer=4]
CteTypeEnum.FINAL
*/

SELECT
`G`, `S`, `C`
FROM CTE_2J4D63JQ_3
ORDER BY

`G`

/* END_OF_QUERY reference: default */
