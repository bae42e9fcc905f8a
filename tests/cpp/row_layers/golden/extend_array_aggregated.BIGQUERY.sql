/* START_OF_QUERY reference: extend_array_aggregated */

WITH
CTE_AQYE1KBT_0 AS (


(
                SELECT t2.`k.a/b`, t2.`r:#`, t2.`items/#`, t2.`a.1`, t2.`a.2`, t2.`a.3`
                FROM (SELECT * FROM row_layer_fixture)
                AS t2
            )



), 
CTE_AQYE1KBT_1 AS (
SELECT
	CAST(`items/#` AS ARRAY<STRUCT<id INT64, `pr.ice` INT64>>) AS `items/#`, 
	CAST(`k.a/b` AS INT64) AS `k.a/b`
FROM CTE_AQYE1KBT_0

), 

CTE_AQYE1KBT_2 AS (
WITH
base_aggregation AS (
    /* CORVEX START (ext) */ SELECT * FROM totals /* CORVEX END (ext) */
),
base2 AS (
SELECT
ROW_NUMBER() OVER () AS `UNIQUE_ID_XXX`,
`k.a/b`, 
`items/#`
FROM CTE_AQYE1KBT_1
),
expanded AS (
SELECT
base2.`UNIQUE_ID_XXX`,
CASE WHEN base2.`items/#` IS NULL THEN NULL ELSE COALESCE(item_offset + 1, 0) END AS `ORDINALITY_NUMBER_XXX`,
base2.`k.a/b`, 
items.`id` AS element_field_0,
items.`pr.ice` AS element_field_1

FROM base2
LEFT JOIN UNNEST(base2.`items/#`) AS items WITH OFFSET AS item_offset
)
SELECT
expanded.`UNIQUE_ID_XXX`,

	ANY_VALUE(expanded.`k.a/b`) AS `k.a/b`, 
CASE WHEN COUNT(expanded.`ORDINALITY_NUMBER_XXX`) = 0 THEN NULL ELSE COALESCE(
CAST(
ARRAY_AGG(
IF(expanded.`ORDINALITY_NUMBER_XXX` > 0, STRUCT(
	expanded.element_field_0,
	expanded.element_field_1,
	base_aggregation.`total`), NULL)
IGNORE NULLS ORDER BY expanded.`ORDINALITY_NUMBER_XXX`
)
AS ARRAY<STRUCT<id INT64, `pr.ice` INT64, total INT64>>
),
CAST([] AS ARRAY<STRUCT<id INT64, `pr.ice` INT64, total INT64>>)
) END
AS `ext`
FROM expanded
LEFT JOIN base_aggregation ON expanded.element_field_0 = base_aggregation.`cust/id`
GROUP BY expanded.`UNIQUE_ID_XXX`
)

/*
reference = extend_array_aggregated [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
`k.a/b`, `ext`
FROM CTE_AQYE1KBT_2

/* END_OF_QUERY reference: extend_array_aggregated */
