/* START_OF_QUERY reference: default */

WITH
CTE_2X7EKJGU_0 AS (


(
            
                SELECT * FROM UNNEST(CAST(ARRAY['p', 'q'] AS ARRAY<STRING>)) AS `S`
            
        )



), 
CTE_2X7EKJGU_1 AS (
SELECT
	ARRAY_TO_STRING(ARRAY['ab','!'], '') AS `A`, 
	CAST(`S` AS STRING) AS `S`
FROM CTE_2X7EKJGU_0

), 
CTE_2X7EKJGU_2 AS (
SELECT
	ARRAY_TO_STRING(ARRAY[`S`,'!'], '') AS `T`, 
	`A`, 
	`S`
FROM CTE_2X7EKJGU_1

)

/*
reference = default [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`S`, `T`, `A`
FROM CTE_2X7EKJGU_2
ORDER BY

`S`

/* END_OF_QUERY reference: default */
