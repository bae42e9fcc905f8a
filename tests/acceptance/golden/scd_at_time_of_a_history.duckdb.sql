/* START_OF_QUERY reference: default */

WITH
CTE_KV9PDW5G_0 AS (


(
            
                SELECT UNNEST(CAST(ARRAY[CAST(ARRAY[STRUCT_PACK("time_update" := TIMESTAMP '2023-06-01', "value" := 1), STRUCT_PACK("time_update" := TIMESTAMP '2023-09-01', "value" := 2), STRUCT_PACK("time_update" := TIMESTAMP '2024-06-01', "value" := 3)] AS ROW("time_update" TIMESTAMP, "value" BIGINT)[])] AS ROW("time_update" TIMESTAMP, "value" BIGINT)[][])) AS "S"
            
        )



), 
CTE_KV9PDW5G_1 AS (
SELECT
	CAST("S" AS ROW("time_update" TIMESTAMP, "value" BIGINT)[]) AS "S"
FROM CTE_KV9PDW5G_0

), 
CTE_KV9PDW5G_2 AS (
SELECT
	
            (
                SELECT row['value']
                FROM UNNEST("S") AS t(row)
                WHERE TIMESTAMP '2024-01-01' >= row['time_update']
                ORDER BY row['time_update'] DESC
                LIMIT 1
            )
         AS "X"
FROM CTE_KV9PDW5G_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"X"
FROM CTE_KV9PDW5G_2

/* END_OF_QUERY reference: default */
