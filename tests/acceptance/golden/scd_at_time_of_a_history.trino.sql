/* START_OF_QUERY reference: default */

WITH
CTE_KV9PDW5G_0 AS (


(
            SELECT t1.*
            FROM UNNEST(CAST(ARRAY[CAST(ARRAY[CAST(ROW(TIMESTAMP '2023-06-01', 1) AS ROW(time_update TIMESTAMP, value BIGINT)), CAST(ROW(TIMESTAMP '2023-09-01', 2) AS ROW(time_update TIMESTAMP, value BIGINT)), CAST(ROW(TIMESTAMP '2024-06-01', 3) AS ROW(time_update TIMESTAMP, value BIGINT))] AS ARRAY(ROW(time_update TIMESTAMP, value BIGINT)))] AS ARRAY(ARRAY(ROW(time_update TIMESTAMP, value BIGINT)))))
            
            AS t1("S")
        )



), 
CTE_KV9PDW5G_1 AS (
SELECT
	CAST("S" AS ARRAY(ROW(time_update TIMESTAMP, value BIGINT))) AS "S"
FROM CTE_KV9PDW5G_0

), 
CTE_KV9PDW5G_2 AS (
SELECT
	
            CAST(reduce(
                "S",
                ROW(TIMESTAMP '1970-01-01 01:00:00', NULL),
                (s, x) ->
                    CASE
                        WHEN (
                            TIMESTAMP '2024-01-01' >= x[1]
                            AND x[1] > s[1]
                        ) THEN ROW(x[1], x[2])
                        ELSE ROW(s[1], s[2])
                    END,
                s -> s[2]
            ) AS BIGINT)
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
